#pragma once
// Small rules of the main window's output commands, kept apart from the windows
// so they can be checked without a printer or a display: fitting the chart
// picture onto a printed page, the preview's zoom steps and page range, the
// file names of saved texts, imported music and skins.
#include <string>
#include <string_view>

namespace hex {

struct PageRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PageRect&) const = default;
};

// The picture stretched into the page, keeping its proportions: the width
// starts at 98 % of the page (+10) and shrinks by 10 pixels until the height
// fits within 90 % of the page height; centred. Empty rect for empty input.
PageRect FitPictureToPage(int pictureWidth, int pictureHeight, int pageWidth, int pageHeight);

// The preview's zoom after one step in (+1) or out (-1): 10 % steps within 10..200.
int ZoomStep(int zoom, int direction);

// A page range the print dialog may hand on: 0 < from <= to.
bool PageRangeOk(int from, int to);

// The name with the extension (".rtf") appended unless it already ends in it,
// letter case ignored.
std::string WithExtension(std::string_view name, std::string_view extension);

// The name an imported music file gets in dat/: its name without the last four
// characters, without any ".", "。", blank or ideographic blank, plus ".mp3".
std::string ImportedMusicName(std::string_view fileName);

// The skin name of a skin file: the file name up to its first "." ("a.b.qss"
// -> "a"; the menu item then stands for a.qss).
std::string SkinNameOf(std::string_view fileName);

}  // namespace hex
