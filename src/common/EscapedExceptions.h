#pragma once
// What both programs' application objects do with an exception that escapes
// an event handler: it is counted and its text shown, and the program runs
// on. A handler that throws on every repaint behind the box it caused must
// not stack boxes up, so one is shown at a time. Free of any window code:
// each program shows the text in its own box.
#include <exception>
#include <new>
#include <string>

namespace hex {

class EscapedExceptions {
public:
    // Returns dispatch()'s result; when it throws, false, after show(text)
    // with the exception's UTF-8 text (empty when it is of no standard kind).
    template <class Dispatch, class Show>
    bool Guard(Dispatch&& dispatch, Show&& show) {
        try {
            return dispatch();
        } catch (const std::bad_alloc&) {
            // Its own text is the run time's English.
            Report("内存不足", show);
        } catch (const std::exception& e) {
            Report(e.what(), show);
        } catch (...) {
            Report(std::string(), show);
        }
        return false;
    }

    // Counts an exception and shows its text unless a box is still open.
    template <class Show>
    void Report(const std::string& text, Show&& show) {
        ++count_;
        if (showing_) return;
        showing_ = true;
        struct Reset {
            bool& flag;
            ~Reset() { flag = false; }
        } reset{showing_};
        show(text);
    }

    // Exceptions that have reached the event handling so far.
    int Count() const { return count_; }

private:
    int count_ = 0;
    bool showing_ = false;
};

}  // namespace hex
