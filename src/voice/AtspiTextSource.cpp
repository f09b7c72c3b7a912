#include "voice/AtspiTextSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <atspi/atspi.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace voice {

namespace {

// A reference to an accessible that lets go of it when dropped.
struct AccRef {
    AtspiAccessible* p = nullptr;
    AccRef() = default;
    explicit AccRef(AtspiAccessible* a) : p(a) {}
    AccRef(const AccRef&) = delete;
    AccRef& operator=(const AccRef&) = delete;
    AccRef(AccRef&& o) noexcept : p(o.p) { o.p = nullptr; }
    AccRef& operator=(AccRef&& o) noexcept {
        if (this != &o) {
            reset();
            p = o.p;
            o.p = nullptr;
        }
        return *this;
    }
    ~AccRef() { reset(); }
    void reset() {
        if (p) g_object_unref(p);
        p = nullptr;
    }
    explicit operator bool() const { return p != nullptr; }
};

void dropError(GError*& e) {
    if (e) g_error_free(e);
    e = nullptr;
}

AtspiRole roleOf(AtspiAccessible* a) {
    GError* e = nullptr;
    const AtspiRole r = atspi_accessible_get_role(a, &e);
    const bool failed = e != nullptr;
    dropError(e);
    return failed ? ATSPI_ROLE_INVALID : r;
}

bool hasState(AtspiAccessible* a, AtspiStateType s) {
    AtspiStateSet* set = atspi_accessible_get_state_set(a);
    if (!set) return false;
    const bool has = atspi_state_set_contains(set, s);
    g_object_unref(set);
    return has;
}

bool isTextRole(AtspiRole r) {
    return r == ATSPI_ROLE_TEXT || r == ATSPI_ROLE_DOCUMENT_TEXT || r == ATSPI_ROLE_ENTRY ||
           r == ATSPI_ROLE_PASSWORD_TEXT || r == ATSPI_ROLE_TERMINAL;
}

// Where the walk up from the point's accessible stops: the window itself.
bool isWindowRole(AtspiRole r) {
    return r == ATSPI_ROLE_APPLICATION || r == ATSPI_ROLE_FRAME || r == ATSPI_ROLE_WINDOW ||
           r == ATSPI_ROLE_DIALOG || r == ATSPI_ROLE_DESKTOP_FRAME || r == ATSPI_ROLE_INVALID;
}

bool containsPoint(AtspiAccessible* a, int x, int y) {
    AtspiComponent* c = atspi_accessible_get_component_iface(a);
    if (!c) return false;
    GError* e = nullptr;
    const gboolean in = atspi_component_contains(c, x, y, ATSPI_COORD_TYPE_SCREEN, &e);
    dropError(e);
    g_object_unref(c);
    return in;
}

AccRef accessibleAt(AtspiAccessible* a, int x, int y) {
    AtspiComponent* c = atspi_accessible_get_component_iface(a);
    if (!c) return {};
    GError* e = nullptr;
    AtspiAccessible* hit = atspi_component_get_accessible_at_point(c, x, y, ATSPI_COORD_TYPE_SCREEN, &e);
    dropError(e);
    g_object_unref(c);
    return AccRef(hit);
}

class AtspiTextBox : public TextBox {
public:
    explicit AtspiTextBox(AccRef acc) : acc_(std::move(acc)) {
        const AtspiObject* o = ATSPI_OBJECT(acc_.p);
        id_ = std::string(o->app && o->app->bus_name ? o->app->bus_name : "") + ":" +
              (o->path ? o->path : "");
    }
    std::string Id() const override { return id_; }
    bool ReadText(std::string& text) override {
        AtspiText* t = atspi_accessible_get_text_iface(acc_.p);
        if (!t) return false;
        GError* e = nullptr;
        gchar* s = atspi_text_get_text(t, 0, -1, &e);
        const bool ok = e == nullptr && s != nullptr;
        dropError(e);
        if (ok) text = s;
        g_free(s);
        g_object_unref(t);
        return ok;
    }

private:
    AccRef acc_;
    std::string id_;
};

// From the object at the point, or the focused one, to the text box it
// belongs to: the point usually lands on the box's viewport or scroll bar, a
// child of the box.
PointerProbe textBoxProbe(AccRef hit) {
    PointerProbe probe;
    probe.kind = ProbeKind::NotTextBox;
    GError* e = nullptr;
    for (int depth = 0; hit && depth < 8; ++depth) {
        const AtspiRole r = roleOf(hit.p);
        if (isTextRole(r)) break;
        if (isWindowRole(r)) return probe;
        AccRef parent(atspi_accessible_get_parent(hit.p, &e));
        dropError(e);
        hit = std::move(parent);
    }
    if (!hit) return probe;
    const AtspiRole r = roleOf(hit.p);
    if (!isTextRole(r) || r == ATSPI_ROLE_PASSWORD_TEXT) return probe;
    // Only boxes that say they are multi-line: a single-line field may hold
    // a password even when it does not say so.
    if (!hasState(hit.p, ATSPI_STATE_MULTI_LINE) || hasState(hit.p, ATSPI_STATE_SINGLE_LINE))
        return probe;
    AtspiText* text = atspi_accessible_get_text_iface(hit.p);
    if (!text) return probe;
    g_object_unref(text);
    probe.kind = ProbeKind::TextBox;
    probe.box = std::make_shared<AtspiTextBox>(std::move(hit));
    return probe;
}

// Objects that hold rows or cells (a case tree may hold thousands) never hold
// a text box, and say which cell has the focus through their own state.
bool holdsOnlyCells(AtspiAccessible* a) {
    switch (roleOf(a)) {
        case ATSPI_ROLE_TABLE:
        case ATSPI_ROLE_TREE_TABLE:
        case ATSPI_ROLE_TREE:
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_BOX:
        case ATSPI_ROLE_MENU_BAR:
        case ATSPI_ROLE_MENU:
            return true;
        default:
            return hasState(a, ATSPI_STATE_MANAGES_DESCENDANTS);
    }
}

// The focused object below a window, breadth first over what is showing,
// with a bound so that a huge tree cannot hold the reader up.
AccRef focusedBelow(AtspiAccessible* window) {
    constexpr int kMaxObjects = 3000;
    GError* e = nullptr;
    std::vector<AccRef> queue;
    queue.emplace_back(static_cast<AtspiAccessible*>(g_object_ref(window)));
    for (size_t i = 0; i < queue.size() && static_cast<int>(i) < kMaxObjects; ++i) {
        AtspiAccessible* a = queue[i].p;
        if (i > 0 && hasState(a, ATSPI_STATE_FOCUSED)) return std::move(queue[i]);
        if (holdsOnlyCells(a)) continue;
        const int n = atspi_accessible_get_child_count(a, &e);
        dropError(e);
        for (int c = 0; c < n && static_cast<int>(queue.size()) < kMaxObjects; ++c) {
            AccRef child(atspi_accessible_get_child_at_index(a, c, &e));
            dropError(e);
            if (child && hasState(child.p, ATSPI_STATE_SHOWING)) queue.push_back(std::move(child));
        }
    }
    return {};
}

// Windows come and go between two requests; Xlib's default answer to a
// request on a window that just vanished is to end the program.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class XErrorGuard {
public:
    explicit XErrorGuard(Display* d) : d_(d), old_(XSetErrorHandler(ignoreXError)) {}
    ~XErrorGuard() {
        XSync(d_, False);
        XSetErrorHandler(old_);
    }

private:
    Display* d_;
    XErrorHandler old_;
};

}  // namespace

struct AtspiTextSource::Impl {
    Display* dpy = nullptr;
    long ownPid = 0;
    CaptureMode mode = CaptureMode::Pointer;
    bool atspiUp = false;
    Atom wmState = 0;
    Atom netWmPid = 0;

    // The program's own window (the one the window manager manages) at the
    // pointer: the first window below `w` that carries WM_STATE.
    Window clientOf(Window w, int depth = 0) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, wmState, 0, 0, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success) {
            if (data) XFree(data);
            if (type != None) return w;
        }
        if (depth > 8) return 0;
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return 0;
        Window found = 0;
        // Topmost first.
        for (unsigned int i = count; i-- > 0 && !found;) {
            XWindowAttributes attr;
            if (XGetWindowAttributes(dpy, children[i], &attr) && attr.map_state == IsViewable)
                found = clientOf(children[i], depth + 1);
        }
        if (children) XFree(children);
        return found;
    }

    long pidOf(Window w) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        long pid = 0;
        if (XGetWindowProperty(dpy, w, netWmPid, 0, 1, False, XA_CARDINAL, &type, &format, &n,
                               &after, &data) == Success &&
            data && n == 1 && format == 32)
            pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return pid;
    }
};

CaptureMode CaptureModeFor(const char* waylandDisplay, const char* sessionType) {
    if (waylandDisplay && *waylandDisplay) return CaptureMode::Focus;
    if (sessionType && std::strcmp(sessionType, "wayland") == 0) return CaptureMode::Focus;
    return CaptureMode::Pointer;
}

CaptureMode CaptureModeOfThisDesktop() {
    return CaptureModeFor(std::getenv("WAYLAND_DISPLAY"), std::getenv("XDG_SESSION_TYPE"));
}

AtspiTextSource::AtspiTextSource(long ownPid, CaptureMode mode) : d_(std::make_unique<Impl>()) {
    d_->ownPid = ownPid;
    d_->mode = mode;
    if (mode == CaptureMode::Pointer) d_->dpy = XOpenDisplay(nullptr);
    if (d_->dpy) {
        d_->wmState = XInternAtom(d_->dpy, "WM_STATE", False);
        d_->netWmPid = XInternAtom(d_->dpy, "_NET_WM_PID", False);
    }
    // 0: connected now; 1: started before in this process, fine while its
    // bus is there; 2: no accessibility bus. Without a bus libatspi aborts
    // the program on its first call, so none is made then.
    const int rc = atspi_init();
    d_->atspiUp = rc == 0 || (rc == 1 && atspi_get_a11y_bus() != nullptr);
}

AtspiTextSource::~AtspiTextSource() {
    if (d_->dpy) XCloseDisplay(d_->dpy);
}

CaptureMode AtspiTextSource::Mode() const { return d_->mode; }

bool AtspiTextSource::Available(std::string& reason) const {
    if (d_->mode == CaptureMode::Pointer && !d_->dpy) {
        reason = "无法连接 X 显示服务器，不能读取鼠标位置。";
        return false;
    }
    if (!d_->atspiUp) {
        reason = "无法连接辅助功能总线（AT-SPI），不能读取其他程序的文本框。";
        return false;
    }
    return true;
}

PointerProbe AtspiTextSource::Probe() {
    if (d_->mode == CaptureMode::Focus) return ProbeFocus();
    PointerProbe probe;
    if (!d_->dpy) return probe;
    XErrorGuard guard(d_->dpy);
    Window root = DefaultRootWindow(d_->dpy), rootRet, child;
    int rx, ry, wx, wy;
    unsigned int mask;
    if (!XQueryPointer(d_->dpy, root, &rootRet, &child, &rx, &ry, &wx, &wy, &mask)) return probe;
    if (child == None) {
        probe.kind = ProbeKind::NoWindow;
        return probe;
    }
    return ProbeAt(rx, ry, child);
}

PointerProbe AtspiTextSource::ProbeAt(int x, int y, unsigned long xWindow) {
    PointerProbe probe;
    probe.kind = ProbeKind::NoWindow;
    if (!d_->dpy || xWindow == 0) return probe;
    XErrorGuard guard(d_->dpy);
    // Without a window manager nothing carries WM_STATE: the top-level
    // window is the program's own.
    Window client = d_->clientOf(xWindow);
    if (!client) client = xWindow;
    const long pid = d_->pidOf(client);
    if (pid != 0 && pid == d_->ownPid) {
        probe.kind = ProbeKind::OwnWindow;
        return probe;
    }
    probe.kind = ProbeKind::NotTextBox;
    if (!d_->atspiUp || pid == 0) return probe;

    GError* e = nullptr;
    AccRef desktop(atspi_get_desktop(0));
    if (!desktop) return probe;
    const int apps = atspi_accessible_get_child_count(desktop.p, &e);
    dropError(e);
    AccRef app;
    for (int i = 0; i < apps && !app; ++i) {
        AccRef a(atspi_accessible_get_child_at_index(desktop.p, i, &e));
        dropError(e);
        if (!a) continue;
        const long apid = atspi_accessible_get_process_id(a.p, &e);
        dropError(e);
        if (apid == pid) app = std::move(a);
    }
    if (!app) return probe;

    // The program's window at the point; with several (a dialog over its
    // owner) the one the X window names wins, else the first that holds the point.
    char* title = nullptr;
    XFetchName(d_->dpy, client, &title);
    const int windows = atspi_accessible_get_child_count(app.p, &e);
    dropError(e);
    AccRef window;
    for (int i = 0; i < windows; ++i) {
        AccRef w(atspi_accessible_get_child_at_index(app.p, i, &e));
        dropError(e);
        if (!w || !hasState(w.p, ATSPI_STATE_SHOWING) || !containsPoint(w.p, x, y)) continue;
        gchar* name = atspi_accessible_get_name(w.p, &e);
        dropError(e);
        const bool named = title && name && std::strcmp(title, name) == 0;
        g_free(name);
        if (!window || named) window = std::move(w);
        if (named) break;
    }
    if (title) XFree(title);
    if (!window) return probe;

    // Down to the innermost object at the point (some toolkits answer one
    // level at a time)...
    AccRef hit = accessibleAt(window.p, x, y);
    for (int depth = 0; hit && depth < 32; ++depth) {
        AccRef deeper = accessibleAt(hit.p, x, y);
        if (!deeper || deeper.p == hit.p) break;
        hit = std::move(deeper);
    }
    return textBoxProbe(std::move(hit));
}

PointerProbe AtspiTextSource::ProbeFocus() {
    PointerProbe probe;
    probe.kind = ProbeKind::NoWindow;
    if (!d_->atspiUp) return probe;
    GError* e = nullptr;
    AccRef desktop(atspi_get_desktop(0));
    if (!desktop) return probe;
    const int apps = atspi_accessible_get_child_count(desktop.p, &e);
    dropError(e);
    for (int i = 0; i < apps; ++i) {
        AccRef app(atspi_accessible_get_child_at_index(desktop.p, i, &e));
        dropError(e);
        if (!app) continue;
        const int windows = atspi_accessible_get_child_count(app.p, &e);
        dropError(e);
        for (int k = 0; k < windows; ++k) {
            AccRef w(atspi_accessible_get_child_at_index(app.p, k, &e));
            dropError(e);
            if (!w || !hasState(w.p, ATSPI_STATE_ACTIVE)) continue;
            const long pid = atspi_accessible_get_process_id(app.p, &e);
            dropError(e);
            if (pid != 0 && pid == d_->ownPid) {
                probe.kind = ProbeKind::OwnWindow;
                return probe;
            }
            AccRef focused = focusedBelow(w.p);
            if (!focused) {
                probe.kind = ProbeKind::NotTextBox;
                return probe;
            }
            return textBoxProbe(std::move(focused));
        }
    }
    return probe;
}

}  // namespace voice
