#include "ui/DiagnosticsConsentSheet.h"

#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"

#include <QHBoxLayout>
#include <QLabel>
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
const QString symbolName = QStringLiteral("hand.wave.fill");

QPixmap waveSymbol(double devicePixelRatio)
{
    return QPixmap::fromImage(SymbolCatalogue::image(symbolName, titlePoints, Palette::brandGreen(),
                                                     QFont::DemiBold, devicePixelRatio));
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
    // Drawn at least at double density, so it stays crisp on a scaled or rendered surface.
    symbol->setPixmap(look::waveSymbol(std::max(devicePixelRatioF(), 2.0)));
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
