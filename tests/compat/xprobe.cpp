// A small X client for scripts that drive a host's GUI on a private server:
// it finds a window by the start of its name, reports where it is, clicks
// through XTest and takes screenshots. Every command talks to $DISPLAY.
//
//   xprobe find [--size WxH | --min-size WxH] PREFIX...
//                              the first viewable window whose name starts with
//                              a PREFIX: "ID ROOT_X ROOT_Y WIDTH HEIGHT NAME";
//                              with --size, the nearest of it and its ancestors
//                              that has that size (a panel by its named buttons);
//                              with --min-size, the nearest at least that large
//                              (a panel that the host may have made larger)
//   xprobe click X Y           left press and release at root (X, Y)
//   xprobe key X Y [ctrl+]KEY  the pointer to root (X, Y), then a key by its
//                              keysym name ("ctrl+q"); without a window manager
//                              the window under the pointer has the focus
//   xprobe shot FILE.png [X Y WIDTH HEIGHT]
//                              the screen, or that area of it, as a PNG
//   xprobe compare FILE.png X Y
//                              the screen area at root (X, Y) of the PNG's size
//                              equals the PNG pixel for pixel (status 1: it does
//                              not; the number of differing pixels on stderr)
//   xprobe list                every named window with its geometry
//   xprobe close ID            asks the top-level window ID to close, as a
//                              window manager's close button does
//                              (WM_DELETE_WINDOW)
//
// Exit status 0 on success, 1 when nothing matched, 2 on other failures.
#include "GoldenImage.h"
#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct FoundWindow {
    Window id = 0;
    int rootX = 0;
    int rootY = 0;
    int width = 0;
    int height = 0;
    std::string name;
};

// Windows belong to another client and may go at any moment; its errors
// (BadWindow on a window just destroyed) are expected and harmless here.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

std::string WindowName(Display* display, Window window)
{
    XTextProperty property{};
    if (!XGetWMName(display, window, &property) || property.value == nullptr) return {};
    std::string name(reinterpret_cast<char const*>(property.value), property.nitems);
    XFree(property.value);
    return name;
}

bool Describe(Display* display, Window window, FoundWindow* found)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    if (attributes.map_state != IsViewable) return false;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &found->rootX, &found->rootY, &child))
        return false;
    found->id = window;
    found->width = attributes.width;
    found->height = attributes.height;
    found->name = WindowName(display, window);
    return true;
}

// Depth first, parents before children, in stacking order.
void Walk(Display* display, Window window, std::vector<Window>* out)
{
    out->push_back(window);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return;
    for (unsigned int i = 0; i < count; ++i)
        Walk(display, children[i], out);
    if (children) XFree(children);
}

std::vector<FoundWindow> NamedWindows(Display* display)
{
    std::vector<Window> all;
    Walk(display, DefaultRootWindow(display), &all);
    std::vector<FoundWindow> named;
    for (Window window : all) {
        FoundWindow found;
        if (Describe(display, window, &found) && !found.name.empty()) named.push_back(found);
    }
    return named;
}

void Print(FoundWindow const& window)
{
    std::printf("0x%lx %d %d %d %d %s\n", window.id, window.rootX, window.rootY, window.width, window.height,
                window.name.c_str());
}

int Usage()
{
    std::fprintf(stderr,
                 "usage: xprobe find [--size WxH | --min-size WxH] PREFIX... | click X Y | key X Y [ctrl+]KEY | shot "
                 "FILE.png [X Y W H] "
                 "| list | close ID\n");
    return 2;
}

bool HasPrefix(std::string const& name, int count, char** prefixes)
{
    for (int i = 0; i < count; ++i) {
        if (name.compare(0, std::strlen(prefixes[i]), prefixes[i]) == 0) return true;
    }
    return false;
}

Window Parent(Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
    if (children) XFree(children);
    return parent == root ? 0 : parent;
}

// The window itself or its nearest ancestor of the size (or, with atLeast,
// of at least the size); false when none.
bool SizedAncestor(Display* display, FoundWindow const& window, int width, int height, bool atLeast, FoundWindow* found)
{
    for (Window id = window.id; id != 0; id = Parent(display, id)) {
        if (!Describe(display, id, found)) continue;
        if (atLeast ? found->width >= width && found->height >= height
                    : found->width == width && found->height == height)
            return true;
    }
    return false;
}

// Arguments after "find": an optional "--size WxH" or "--min-size WxH", then the prefixes.
int Find(Display* display, int count, char** arguments)
{
    int width = -1, height = -1;
    bool atLeast = false;
    if (count >= 2 && (std::strcmp(arguments[0], "--size") == 0 || std::strcmp(arguments[0], "--min-size") == 0)) {
        atLeast = std::strcmp(arguments[0], "--min-size") == 0;
        if (std::sscanf(arguments[1], "%dx%d", &width, &height) != 2) return Usage();
        count -= 2;
        arguments += 2;
    }
    if (count < 1) return Usage();
    for (FoundWindow const& window : NamedWindows(display)) {
        if (!HasPrefix(window.name, count, arguments)) continue;
        FoundWindow found = window;
        if (width >= 0 && !SizedAncestor(display, window, width, height, atLeast, &found)) continue;
        Print(found);
        return 0;
    }
    return 1;
}

int List(Display* display)
{
    for (FoundWindow const& window : NamedWindows(display))
        Print(window);
    return 0;
}

int Click(Display* display, int x, int y)
{
    vqtest::XTestInput input(display);
    if (!input.Available()) {
        std::fprintf(stderr, "xprobe: the X server has no XTest extension\n");
        return 2;
    }
    input.MoveTo(x, y);
    input.Click(Button1);
    return 0;
}

int Key(Display* display, int x, int y, std::string key)
{
    vqtest::XTestInput input(display);
    if (!input.Available()) {
        std::fprintf(stderr, "xprobe: the X server has no XTest extension\n");
        return 2;
    }
    std::string const ctrl = "ctrl+";
    bool const withControl = key.compare(0, ctrl.size(), ctrl) == 0;
    if (withControl) key.erase(0, ctrl.size());
    KeySym const symbol = XStringToKeysym(key.c_str());
    if (symbol == NoSymbol) {
        std::fprintf(stderr, "xprobe: no key named '%s'\n", key.c_str());
        return 2;
    }
    input.MoveTo(x, y);
    if (withControl) input.PressKey(XK_Control_L);
    bool const typed = input.TypeKey(symbol);
    if (withControl) input.ReleaseKey(XK_Control_L);
    if (!typed) std::fprintf(stderr, "xprobe: no key gives '%s'\n", key.c_str());
    return typed ? 0 : 2;
}

// area: x, y, width, height on the root window; null for the whole screen.
int Shot(Display* display, char const* path, int const* area)
{
    Screen* screen = DefaultScreenOfDisplay(display);
    int const whole[4] = {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
    if (area == nullptr) area = whole;
    vqtest::RgbImage image =
        vqtest::ReadDrawable(display, DefaultRootWindow(display), area[0], area[1], area[2], area[3]);
    std::string error;
    if (image.width == 0 || !vqtest::WritePng(path, image, &error)) {
        std::fprintf(stderr, "xprobe: cannot save %s: %s\n", path, error.empty() ? "no image" : error.c_str());
        return 2;
    }
    return 0;
}

int Compare(Display* display, char const* path, int x, int y)
{
    vqtest::RgbImage expected;
    std::string error;
    if (!vqtest::ReadPng(path, &expected, &error)) {
        std::fprintf(stderr, "xprobe: cannot read %s: %s\n", path, error.c_str());
        return 2;
    }
    vqtest::RgbImage const actual =
        vqtest::ReadDrawable(display, DefaultRootWindow(display), x, y, expected.width, expected.height);
    if (actual.width != expected.width || actual.height != expected.height) {
        std::fprintf(stderr, "xprobe: cannot read %dx%d at (%d, %d) back\n", expected.width, expected.height, x, y);
        return 2;
    }
    int differing = 0;
    for (int row = 0; row < expected.height; ++row) {
        for (int column = 0; column < expected.width; ++column) {
            if (actual.At(column, row) != expected.At(column, row)) ++differing;
        }
    }
    if (differing == 0) return 0;
    std::fprintf(stderr, "xprobe: %d of %d pixels differ from %s\n", differing, expected.width * expected.height, path);
    return 1;
}

int Close(Display* display, char const* id)
{
    Window const window = std::strtoul(id, nullptr, 0);
    Atom const protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    if (!window || !XSendEvent(display, window, False, NoEventMask, &event)) {
        std::fprintf(stderr, "xprobe: cannot send the close request to %s\n", id);
        return 2;
    }
    XSync(display, False);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    std::string const command = argv[1];
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "xprobe: cannot open display '%s'\n", XDisplayName(nullptr));
        return 2;
    }
    XSetErrorHandler(IgnoreXError);
    int status = 2;
    if (command == "find" && argc >= 3)
        status = Find(display, argc - 2, argv + 2);
    else if (command == "click" && argc == 4)
        status = Click(display, std::atoi(argv[2]), std::atoi(argv[3]));
    else if (command == "key" && argc == 5)
        status = Key(display, std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    else if (command == "shot" && argc == 3)
        status = Shot(display, argv[2], nullptr);
    else if (command == "shot" && argc == 7) {
        int const area[4] = {std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6])};
        status = Shot(display, argv[2], area);
    } else if (command == "compare" && argc == 5)
        status = Compare(display, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    else if (command == "list" && argc == 2)
        status = List(display);
    else if (command == "close" && argc == 3)
        status = Close(display, argv[2]);
    else
        status = Usage();
    XCloseDisplay(display);
    return status;
}
