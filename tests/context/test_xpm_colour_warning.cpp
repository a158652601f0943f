// libXpm's result codes beyond plain success and failure. The libXpm here
// turns a colour warning into success before it returns, so this executable
// wraps the real conversion and changes only the code it reports (the
// pixmap stays the real one): a warning with a pixmap is a picture, any
// other outcome leaves the bitmap empty and the server without a stray pixmap.
// GoogleTest first: Xlib defines None and Bool as macros.
#include <gtest/gtest.h>

#include "editor/Images.h"
#include "framework/gui/context/SDrawBitmap.h"
#include "framework/gui/windows/SDisplayConnection.h"

#include "ServerResources.h"
#include "XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/xpm.h>
#include <dlfcn.h>

VQ_PRIVATE_X_SERVER();

namespace {

struct Outcome {
    int result;  // the code the wrapper reports
    bool keepPixmap;  // whether the real pixmap is handed back with it
};
Outcome forced{XpmSuccess, true};
int calls = 0;

}  // namespace

extern "C" int XpmCreatePixmapFromData(Display* display, Drawable drawable, char** data, Pixmap* pixmap, Pixmap* shape,
                                       XpmAttributes* attributes)
{
    using Real = int (*)(Display*, Drawable, char**, Pixmap*, Pixmap*, XpmAttributes*);
    static Real const real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "XpmCreatePixmapFromData"));
    ++calls;
    int result = real(display, drawable, data, pixmap, shape, attributes);
    if (result != XpmSuccess) return result;
    if (!forced.keepPixmap) {
        XFreePixmap(display, *pixmap);
        *pixmap = 0;
    }
    return forced.result;
}

TEST(XpmResults, AColourWarningWithAPixmapIsAPicture)
{
    ASSERT_TRUE(vorn::gui::OpenLibraryDisplay());
    Display* display = vorn::gui::LibraryDisplay();
    struct Case {
        Outcome outcome;
        bool picture;
    } const cases[] = {
        {{XpmSuccess, true}, true},
        {{XpmColorError, true}, true},
        {{XpmColorError, false}, false},
        // A failure that still hands back a pixmap: it is freed, not kept.
        {{XpmColorFailed, true}, false},
        {{XpmNoMemory, true}, false},
    };
    XSync(display, False);
    int const pixmaps = vqtest::ResourceCount(display, "PIXMAP");
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << "result " << c.outcome.result << " pixmap " << c.outcome.keepPixmap);
        forced = c.outcome;
        calls = 0;
        {
            vorn::gui::context::SDrawBitmap bitmap(vorn::images::text_copy, 7, 7, false);
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(bitmap.GetPixmap() != 0, c.picture);
            EXPECT_EQ(bitmap.Width(), c.picture ? 130 : 0);
            EXPECT_EQ(bitmap.Height(), c.picture ? 20 : 0);
            XSync(display, False);
            EXPECT_EQ(vqtest::ResourceCount(display, "PIXMAP"), pixmaps + (c.picture ? 1 : 0));
        }
        XSync(display, False);
        EXPECT_EQ(vqtest::ResourceCount(display, "PIXMAP"), pixmaps);
    }
    vorn::gui::CloseLibraryDisplay();
}
