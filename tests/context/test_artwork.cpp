// The compiled-in artwork: each image is well-formed XPM text of the size,
// colour count and characters per pixel its users expect, and is what the
// generator in the repository writes today.
#include <gtest/gtest.h>

#include "editor/Images.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#ifndef VQ_SOURCE_DIR
#error "VQ_SOURCE_DIR must name the repository"
#endif

namespace {

// One expected image: the header test checks the XPM text against these values, and the generator
// test uses name as the stem of the .cpp file to compare.
struct Artwork {
    char const* name;
    char const* const* xpm;
    int width, height, colours, charsPerPixel;
    // Compared as text, so the case of the hex digits counts.
    char const* background;  // the colour of the bottom right pixel
};

Artwork const kArtwork[] = {
    {"text_logo", vorn::images::text_logo, 12, 121, 137, 2, "#4D5154"},
    {"text_copy", vorn::images::text_copy, 130, 20, 94, 2, "#4D5154"},
    {"text_stein", vorn::images::text_stein, 13, 119, 77, 1, "#4D5154"},
    {"cursor_arrow_AND", vorn::images::cursor_arrow_AND, 24, 24, 2, 1, "#FFFFFF"},
    {"cursor_arrow_XOR", vorn::images::cursor_arrow_XOR, 24, 24, 116, 2, "#000000"},
};

// A file that cannot be opened reads as an empty string.
std::string ReadFile(std::string const& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST(Artwork, HeadersColourLinesAndRowsAgree)
{
    for (Artwork const& art : kArtwork) {
        SCOPED_TRACE(art.name);
        int width = 0, height = 0, colours = 0, chars = 0;
        char extra = 0;
        // The trailing %c must find nothing: a fifth field in the header would make sscanf return
        // 5. Stopping here also keeps unread counts from being used as indexes below.
        ASSERT_EQ(std::sscanf(art.xpm[0], "%d %d %d %d %c", &width, &height, &colours, &chars, &extra), 4);
        EXPECT_EQ(width, art.width);
        EXPECT_EQ(height, art.height);
        EXPECT_EQ(colours, art.colours);
        EXPECT_EQ(chars, art.charsPerPixel);

        std::set<std::string> codes, values;
        std::string background;
        for (int i = 1; i <= colours; ++i) {
            std::string line = art.xpm[i];
            ASSERT_EQ(line.size(), static_cast<size_t>(chars) + 10) << line;  // code " c #RRGGBB"
            ASSERT_EQ(line.substr(static_cast<size_t>(chars), 4), " c #") << line;
            std::string code = line.substr(0, static_cast<size_t>(chars));
            // A quote or backslash in a code would need escaping inside the C string literals.
            EXPECT_EQ(code.find_first_of("\"\\"), std::string::npos) << line;
            EXPECT_TRUE(codes.insert(code).second) << "code repeated: " << line;
            // Skipping the code and " c " leaves "#RRGGBB", so two codes for one colour fail here.
            EXPECT_TRUE(values.insert(line.substr(static_cast<size_t>(chars) + 3)).second)
                << "colour repeated: " << line;
        }
        for (int y = 0; y < height; ++y) {
            // Rows follow the header and the colour lines: text_logo has 137 colours, so its rows
            // run from index 138 to 258.
            std::string row = art.xpm[1 + colours + y];
            ASSERT_EQ(row.size(), static_cast<size_t>(width * chars)) << "row " << y;
            // Steps one pixel at a time; each chunk of chars characters must be a declared code.
            for (size_t x = 0; x < row.size(); x += static_cast<size_t>(chars))
                ASSERT_TRUE(codes.count(row.substr(x, static_cast<size_t>(chars)))) << "row " << y << " column " << x;
        }
        std::string const lastRow = art.xpm[colours + height];
        std::string const corner = lastRow.substr(lastRow.size() - static_cast<size_t>(chars));
        // Looks up the corner pixel's code among the colour lines; chars + 3 skips to the "#".
        // Without a match background stays empty and the check below fails.
        for (int i = 1; i <= colours; ++i)
            if (std::string(art.xpm[i], static_cast<size_t>(chars)) == corner) background = art.xpm[i] + chars + 3;
        EXPECT_EQ(background, art.background);
    }
}

// Changing the script without rerunning it (or editing its output by hand)
// shows here.
TEST(Artwork, CommittedSourcesAreTheGeneratorsOutput)
{
    std::string const source = VQ_SOURCE_DIR;
    // A writable array, because mkdtemp replaces the X's in place.
    char directory[] = "/tmp/vq-artwork-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    // The quotes keep paths with spaces whole; only standard output is dropped, so the script's
    // errors still show.
    std::string const command = "python3 '" + source + "/scripts/make-artwork.py' '" + directory + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (Artwork const& art : kArtwork) {
        std::string const fresh = std::string(directory) + "/" + art.name + ".cpp";
        EXPECT_EQ(ReadFile(fresh), ReadFile(source + "/editor/images/" + art.name + ".cpp")) << art.name;
        // rmdir removes only an empty directory, so each generated file has to go first.
        std::remove(fresh.c_str());
    }
    rmdir(directory);
}
