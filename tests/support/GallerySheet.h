#pragma once

#include <QImage>
#include <QList>
#include <QString>

class QWidget;

namespace tolvane {

// A review sheet for one view: labelled renders (states, both colour schemes, font scales) laid
// out in a grid on a neutral backdrop and written as "<name>.png" into the gallery folder
// (`build/gallery/`, or $TOLVANE_GALLERY_DIR). `scripts/gallery` runs every test that writes one.
class GallerySheet {
public:
    explicit GallerySheet(QString name, int columns = 2);

    // Adds an image (already rendered at any device pixel ratio) under `caption`.
    void add(const QString &caption, const QImage &image);
    // Renders `widget` offscreen at `devicePixelRatio` and adds it. Every enabled text it draws is
    // measured against the pixels around it: one under 4.5:1 (3:1 for large text) fails the test.
    void add(const QString &caption, QWidget *widget, double devicePixelRatio = 2.0);

    // Composes and writes the sheet; returns the file's path, or an empty text when writing failed.
    QString write() const;

    static QString folder();

private:
    // Fails the running test when a render at large text cuts a text or puts a control outside
    // its window (`TOLVANE_LARGETEXT_LOG` also notes what it finds at the normal size).
    void checkLargeText(const QString &caption, QWidget *widget) const;

    struct Tile {
        QString caption;
        QImage image;
    };
    QString m_name;
    int m_columns;
    QList<Tile> m_tiles;
};

} // namespace tolvane
