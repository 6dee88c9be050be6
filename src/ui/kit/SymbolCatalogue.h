#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace tolvane {

// The symbols the views draw, by their symbol names ("house.fill", "icloud.slash", ...), from the
// vendored icon files. Icons are tinted and given a stroke weight when drawn. Main thread only.
class SymbolCatalogue {
public:
    // Every symbol name the catalogue knows, sorted.
    static QStringList names();
    static bool contains(const QString &name) { return resourcePath(name).has_value(); }

    // The resource file drawn for `name` (":/tolvane/symbols/....svg"), or none for an unknown name.
    static std::optional<QString> resourcePath(const QString &name);

    // Side of the square a symbol takes next to text of `points` (layout points).
    static double boxSize(double points) { return points * 1.3; }
    // Stroke width of outline icons (on their 24-unit grid) for a weight.
    static double strokeWidth(QFont::Weight weight);

    // Draws `name` fitted and centred in `rect`. Draws nothing and returns false for an unknown name.
    static bool paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color,
                      QFont::Weight weight = QFont::Normal);

    // The symbol as an image of boxSize(points) layout points at `devicePixelRatio`; a null image
    // for an unknown name.
    static QImage image(const QString &name, double points, const QColor &color,
                        QFont::Weight weight = QFont::Normal, double devicePixelRatio = 1.0);

    // For standard widgets (buttons in forms), sized for `points`.
    static QIcon icon(const QString &name, double points, const QColor &color,
                      QFont::Weight weight = QFont::Normal);
};

} // namespace tolvane
