#pragma once
// An exception thrown on a helper thread ends the whole program unless it is
// caught on that thread. Work split over helper threads keeps the first one
// thrown here and throws it again on the thread that waited for them, where
// it is the failure it would have been had that thread done the work alone.
#include <exception>
#include <mutex>

namespace hex {

class CarriedException {
public:
    // Runs fn; what it throws is kept (the first of all the calls), not
    // passed on. False when it threw.
    template <class Fn>
    bool Run(Fn&& fn) noexcept {
        try {
            fn();
            return true;
        } catch (...) {
            const std::lock_guard<std::mutex> hold(lock_);
            if (!first_) first_ = std::current_exception();
            return false;
        }
    }
    // Throws what was kept, once every thread that may keep one has ended.
    void Rethrow() {
        std::exception_ptr e;
        {
            const std::lock_guard<std::mutex> hold(lock_);
            e = first_;
        }
        if (e) std::rethrow_exception(e);
    }
    std::exception_ptr Kept() const {
        const std::lock_guard<std::mutex> hold(lock_);
        return first_;
    }

private:
    mutable std::mutex lock_;
    std::exception_ptr first_;
};

}  // namespace hex
