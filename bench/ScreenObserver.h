#pragma once
// The program's window watched from outside through its display server: its
// windows by process, damage to an area of one, input as a user gives it
// through XTest, and its pixels; and the controls' places in the stored form.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace bench {
inline double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

inline void SleepUntil(double t)
{
    const double d = t - Now();
    if (d > 0)
        usleep(static_cast<useconds_t>(d * 1e6));
}

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Meets(int rx, int ry, int rw, int rh) const { return rx < x + w && x < rx + rw && ry < y + h && y < ry + rh; }
    int CenterX() const { return x + w / 2; }
    int CenterY() const { return y + h / 2; }
};

// The controls' places in the stored form description, so the clicks follow
// its layout: "object NAME: CLASS" then "Left = ", "Top = ", ... inside.
inline std::map<std::string, Rect> ReadForm(const std::string& path)
{
    std::map<std::string, Rect> places;
    std::ifstream in(path);
    std::vector<std::string> open;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, eq;
        words >> first;
        if (first == "object") {
            std::string name;
            words >> name;
            open.push_back(name.substr(0, name.find(':')));
        } else if (first == "end" && !open.empty()) {
            open.pop_back();
        } else if (open.size() == 2) { // a control on the form itself
            int v = 0;
            if (!(words >> eq >> v) || eq != "=")
                continue;
            Rect& r = places[open.back()];
            if (first == "Left")
                r.x = v;
            else if (first == "Top")
                r.y = v;
            else if (first == "Width")
                r.w = v;
            else if (first == "Height")
                r.h = v;
        }
    }
    return places;
}

// One connection to the display: windows by process, damage in an area of
// one window, input as a user gives it, and the window's pixels.
class Observer {
public:
    explicit Observer(const std::string& name) : d_(XOpenDisplay(name.c_str()))
    {
        int error = 0, major = 0, minor = 0;
        if (!d_ || !XDamageQueryExtension(d_, &damageEvent_, &error) ||
            !XTestQueryExtension(d_, &error, &error, &major, &minor)) {
            std::fprintf(stderr, "no display %s with DAMAGE and XTEST\n", name.c_str());
            std::exit(1);
        }
        // Windows come and go between a listing and a look at them.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        clients_ = XInternAtom(d_, "_NET_CLIENT_LIST", False);
        pidAtom_ = XInternAtom(d_, "_NET_WM_PID", False);
    }
    ~Observer() { XCloseDisplay(d_); }
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // The managed top-level windows of process `pid`, oldest first.
    std::vector<Window> Clients(pid_t pid)
    {
        std::vector<Window> out;
        for (Window w : WindowList(DefaultRootWindow(d_), clients_))
            if (Cardinal(w, pidAtom_) == static_cast<long>(pid))
                out.push_back(w);
        return out;
    }

    Window WaitForClient(pid_t pid, double seconds)
    {
        const double until = Now() + seconds;
        while (Now() < until) {
            const std::vector<Window> w = Clients(pid);
            if (!w.empty())
                return w.front();
            usleep(1000);
        }
        return 0;
    }

    // Counts damage to `area` of `w` from now on; one window at a time.
    void Watch(Window w, Rect area)
    {
        Unwatch();
        damage_ = XDamageCreate(d_, w, XDamageReportRawRectangles);
        area_ = area;
        first_ = last_ = NAN;
        XSync(d_, False);
    }

    void Unwatch()
    {
        if (damage_)
            XDamageDestroy(d_, damage_);
        damage_ = 0;
        XSync(d_, False);
        Pump(0);
    }

    // Handles events for up to `wait` seconds, or until one damages the area.
    // Returns the time of the first damage seen in this call, NaN if none.
    double Pump(double wait)
    {
        const double until = Now() + wait;
        double seen = NAN;
        for (;;) {
            while (XPending(d_)) {
                XEvent e;
                XNextEvent(d_, &e);
                if (e.type != damageEvent_ + XDamageNotify)
                    continue;
                const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
                if (n.damage != damage_ || !area_.Meets(n.area.x, n.area.y, n.area.width, n.area.height))
                    continue;
                const double t = Now();
                if (std::isnan(first_))
                    first_ = t;
                last_ = t;
                if (std::isnan(seen))
                    seen = t;
            }
            const double left = until - Now();
            if (!std::isnan(seen) || left <= 0)
                return seen;
            pollfd p{ConnectionNumber(d_), POLLIN, 0};
            poll(&p, 1, std::max(1, static_cast<int>(left * 1000)));
        }
    }

    double LastDamage() const { return last_; }

    // Where (x, y) of window `w` is on the screen.
    std::pair<int, int> OnScreen(Window w, int x, int y)
    {
        int rx = 0, ry = 0;
        Window child = 0;
        XTranslateCoordinates(d_, w, DefaultRootWindow(d_), x, y, &rx, &ry, &child);
        return {rx, ry};
    }

    void Click(Window w, int x, int y)
    {
        const auto [rx, ry] = OnScreen(w, x, y);
        XTestFakeMotionEvent(d_, -1, rx, ry, CurrentTime);
        XTestFakeButtonEvent(d_, 1, True, CurrentTime);
        XTestFakeButtonEvent(d_, 1, False, CurrentTime);
        XSync(d_, False);
    }

    void Key(KeySym sym, KeySym modifier = NoSymbol)
    {
        const KeyCode mod = modifier == NoSymbol ? 0 : XKeysymToKeycode(d_, modifier);
        const KeyCode code = XKeysymToKeycode(d_, sym);
        if (mod)
            XTestFakeKeyEvent(d_, mod, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        if (mod)
            XTestFakeKeyEvent(d_, mod, False, CurrentTime);
        XSync(d_, False);
    }

    void Type(const std::string& digits)
    {
        for (char c : digits)
            Key(XK_0 + (c - '0'));
    }

    // For each column of `area` of `w`, the topmost row holding pure red
    // (the first curve's colour), -1 where none.
    std::vector<int> TopRed(Window w, Rect area)
    {
        std::vector<int> top(static_cast<std::size_t>(area.w), -1);
        XImage* image = XGetImage(d_, w, area.x, area.y, static_cast<unsigned>(area.w), static_cast<unsigned>(area.h),
                                  AllPlanes, ZPixmap);
        if (!image)
            return top;
        for (int x = 0; x < area.w; ++x)
            for (int y = 0; y < area.h; ++y)
                if ((XGetPixel(image, x, y) & 0xffffff) == 0xff0000) {
                    top[static_cast<std::size_t>(x)] = y;
                    break;
                }
        XDestroyImage(image);
        return top;
    }

private:
    std::vector<Window> WindowList(Window w, Atom property)
    {
        std::vector<Window> out;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d_, w, property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
                Success &&
            data && format == 32) {
            const auto* ids = reinterpret_cast<const unsigned long*>(data);
            out.assign(ids, ids + count);
        }
        if (data)
            XFree(data);
        return out;
    }

    long Cardinal(Window w, Atom property)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(d_, w, property, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
                Success &&
            data && count == 1)
            value = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
        if (data)
            XFree(data);
        return value;
    }

    Display* d_;
    int damageEvent_ = 0;
    Atom clients_ = 0, pidAtom_ = 0;
    Damage damage_ = 0;
    Rect area_;
    double first_ = NAN, last_ = NAN;
};

} // namespace bench
