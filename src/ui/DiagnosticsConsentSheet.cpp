#include "ui/DiagnosticsConsentSheet.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// Everything about how the sheet looks lives here, so a restyle touches this block only.
namespace look {
constexpr int width = 400;
constexpr int padding = 20;
constexpr int rowSpacing = 14;
constexpr int titleRowSpacing = 8;
constexpr double titlePoints = 15;
constexpr double messagePoints = 12;
constexpr int messageExtraLineSpacing = 2;
// The symbol's green (sRGB 0.29, 0.68, 0.5).
const QColor symbolColor = QColor::fromRgbF(0.29f, 0.68f, 0.5f, 1.0f);

// A waving hand, drawn rather than taken from an icon theme so it looks the same on every desktop.
QPixmap waveSymbol(double points, double devicePixelRatio)
{
    const int side = int(std::ceil(points * 1.3));
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 24.0, side / 24.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(symbolColor);
    // Palm, four fingers and a thumb on a 24-unit grid, tilted a little as in a wave.
    painter.translate(12, 12);
    painter.rotate(-15);
    painter.translate(-12, -12);
    painter.drawRoundedRect(QRectF(6.5, 10, 11, 11), 4, 4);
    const double fingerX[] = {6.5, 9.3, 12.1, 14.9};
    const double fingerTop[] = {5.5, 3, 3.5, 6};
    for (int i = 0; i < 4; ++i)
        painter.drawRoundedRect(QRectF(fingerX[i], fingerTop[i], 2.6, 14 - fingerTop[i]), 1.3, 1.3);
    QPainterPath thumb;
    thumb.addRoundedRect(QRectF(-1.3, -5.5, 2.6, 8), 1.3, 1.3);
    painter.translate(7, 16);
    painter.rotate(-45);
    painter.drawPath(thumb);
    return pixmap;
}

QFont titleFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(titlePoints);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont messageFont(const QFont &base)
{
    QFont font = base;
    font.setPointSizeF(messagePoints);
    return font;
}

// Secondary text: the window text colour at reduced strength, as secondary labels are drawn.
QColor secondaryColor(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

QString messageHtml(const QString &text)
{
    return QStringLiteral("<p style=\"-qt-line-height-type: line-distance; line-height: %1px;\">%2</p>")
        .arg(messageExtraLineSpacing)
        .arg(text.toHtmlEscaped());
}
} // namespace look

} // namespace

DiagnosticsConsentSheet::DiagnosticsConsentSheet(std::function<void()> onAccept,
                                                 std::function<void()> onDecline, QWidget *parent)
    : QDialog(parent), m_onAccept(std::move(onAccept)), m_onDecline(std::move(onDecline))
{
    setWindowTitle(kTitle);
    setModal(true);
    setFixedWidth(look::width);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(look::padding, look::padding, look::padding, look::padding);
    column->setSpacing(look::rowSpacing);
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(look::titleRowSpacing);
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    symbol->setPixmap(look::waveSymbol(look::titlePoints, devicePixelRatioF()));
    auto *title = new QLabel(kTitle, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(look::titleFont(font()));
    titleRow->addWidget(symbol, 0, Qt::AlignVCenter);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto *message = new QLabel(look::messageHtml(kMessage), this);
    message->setObjectName(QStringLiteral("message"));
    message->setTextFormat(Qt::RichText);
    message->setWordWrap(true);
    message->setFont(look::messageFont(font()));
    QPalette messagePalette = message->palette();
    messagePalette.setColor(QPalette::WindowText, look::secondaryColor(palette()));
    message->setPalette(messagePalette);
    // Never squeezed: the text takes all the lines it needs.
    message->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(message);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto *decline = new QPushButton(kDeclineTitle, this);
    decline->setObjectName(QStringLiteral("decline"));
    decline->setAutoDefault(false);
    auto *accept = new QPushButton(kAcceptTitle, this);
    accept->setObjectName(QStringLiteral("accept"));
    accept->setDefault(true);
    buttonRow->addWidget(decline);
    buttonRow->addWidget(accept);
    column->addLayout(buttonRow);

    // Fixed width; the height is whatever the wrapped message needs.
    column->activate();
    setFixedHeight(std::max(column->totalHeightForWidth(look::width), column->totalMinimumSize().height()));

    connect(decline, &QPushButton::clicked, this, [this] { reject(); });
    connect(accept, &QPushButton::clicked, this, [this] {
        if (m_onAccept)
            m_onAccept();
    });
}

void DiagnosticsConsentSheet::reject()
{
    if (m_onDecline)
        m_onDecline();
}

} // namespace tolvane
