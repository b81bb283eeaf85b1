// The tool-bar and menu images of the main window's actions. Every icon is an SVG: a file
// <program folder>/icons/<Name>.svg when there is one, else the program's own (a resource named like
// the icon in capitals), else an image of the design-time list.
#pragma once

#include <QPixmap>
#include <QString>

#include <vector>

class QWidget;

namespace hbx::ui {

class Dialogs;

// Square images of one width; an image's index is its place in the list.
struct ImageList {
    int Width = 0;
    std::vector<QPixmap> Images;

    int Add(QPixmap image)
    {
        Images.push_back(std::move(image));
        return int(Images.size()) - 1;
    }
    void Clear() { Images.clear(); }
};

// The design-time images (20 of them, the fallbacks' indexes) at the given width.
ImageList MakeOriginalImageList(int width);

// Adds the icon Name to list and returns its index; -1 (nothing added) when it has no image at all.
// A custom file that cannot be read or drawn is reported (when report is set: the same file is
// loaded into each list) and the fallback image used instead.
int LoadIconImage(ImageList& list, const QString& programFolder, const QString& name, int fallback,
                  const ImageList& original, Dialogs& dialogs, QWidget* parent, bool report);

} // namespace hbx::ui

namespace hbx::ui {

// The main window's image lists.
struct IconLists {
    ImageList Original;
    ImageList ToolBar;
    ImageList Menu;
};

} // namespace hbx::ui
