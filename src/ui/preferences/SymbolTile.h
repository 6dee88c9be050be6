#pragma once

#include "ui/kit/ColorScheme.h"

#include <QFont>
#include <QString>
#include <QWidget>

class QPainter;

namespace tolvane {

// A small rounded square with continuous corners, filled with a soft top-to-bottom gradient made
// from a tint, with a white symbol centred on it: the sidebar's pane tiles and the provider badges.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    struct Look {
        double side = 21;
        double cornerRadius = 5.5;
        double symbolPoints = 11;
        QFont::Weight symbolWeight = QFont::DemiBold;
    };

    SymbolTile(const Look &look, const QString &symbol, const AdaptiveColor &tint, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    void setTint(const AdaptiveColor &tint);
    // The whole tile drawn at `opacity` (a dimmed row).
    void setOpacity(double opacity);
    QString symbol() const { return m_symbol; }
    AdaptiveColor tint() const { return m_tint; }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The two ends of the gradient made from `tint`.
    static QColor gradientTop(const QColor &tint);
    static QColor gradientBottom(const QColor &tint);
    // Draws the tile at `origin` (its top-left corner).
    static void paint(QPainter &painter, QPointF origin, const Look &look, const QString &symbol,
                      const QColor &tint);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void followEnvironment();

    Look m_look;
    QString m_symbol;
    AdaptiveColor m_tint;
    double m_opacity = 1;
    QMetaObject::Connection m_environmentConnection;
};

} // namespace tolvane
