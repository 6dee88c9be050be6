#include "ui/DiagnosticsConsentSheet.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Everything about how the sheet looks lives here, so a restyle touches this block only. Lengths
// are at the desktop's nominal text size; a desktop set to larger text grows them all alike, so
// the sheet keeps its proportions and every line its words.
namespace look {
constexpr int width = 400;
constexpr int padding = 20;
constexpr int rowSpacing = 14;
constexpr int titleRowSpacing = 8;
constexpr double titlePoints = 15;
constexpr double messagePoints = 13;
// Room between a button's title and its bezel, each side, beyond what the style gives.
constexpr int buttonPadding = 12;
const QString symbolName = QStringLiteral("hand.wave.fill");

QPixmap waveSymbol(double devicePixelRatio)
{
    return QPixmap::fromImage(SymbolCatalogue::image(symbolName, titlePoints * Typeface::desktopTextScale(),
                                                     Palette::brandGreen(), QFont::DemiBold, devicePixelRatio));
}

void padButton(QPushButton *button)
{
    button->setMinimumWidth(button->sizeHint().width() + 2 * Typeface::desktopScaledLength(buttonPadding));
}
} // namespace look

} // namespace

DiagnosticsConsentSheet::DiagnosticsConsentSheet(std::function<void()> onAccept,
                                                 std::function<void()> onDecline, QWidget *parent,
                                                 std::function<void()> onDismiss)
    : QDialog(parent), m_onAccept(std::move(onAccept)), m_onDecline(std::move(onDecline)),
      m_onDismiss(std::move(onDismiss))
{
    setWindowTitle(kTitle);
    setModal(true);
    const int width = Typeface::desktopScaledLength(look::width);
    setFixedWidth(width);

    auto *column = new QVBoxLayout(this);
    const int padding = Typeface::desktopScaledLength(look::padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(Typeface::desktopScaledLength(look::rowSpacing));
    column->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(Typeface::desktopScaledLength(look::titleRowSpacing));
    auto *symbol = new QLabel(this);
    symbol->setObjectName(QStringLiteral("symbol"));
    // Drawn at least at double density, so it stays crisp on a scaled or rendered surface.
    symbol->setPixmap(look::waveSymbol(std::max(devicePixelRatioF(), 2.0)));
    // The Settings window's type: the desktop's font at the sizes the panes and sheets use.
    auto *title = new FormLabel(kTitle, this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(SettingsStyle::font(look::titlePoints, QFont::DemiBold));
    titleRow->addWidget(symbol, 0, Qt::AlignVCenter);
    titleRow->addWidget(title, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto *message = new FormLabel(kMessage, Palette::secondaryLabel(), this);
    message->setObjectName(QStringLiteral("message"));
    message->setWordWrap(true);
    message->setFont(SettingsStyle::font(look::messagePoints));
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
    look::padButton(decline);
    look::padButton(accept);
    buttonRow->addWidget(decline);
    buttonRow->addWidget(accept);
    column->addLayout(buttonRow);

    // Fixed width; the height is whatever the wrapped message needs.
    column->activate();
    setFixedHeight(std::max(column->totalHeightForWidth(width), column->totalMinimumSize().height()));

    connect(decline, &QPushButton::clicked, this, [this] {
        if (m_onDecline)
            m_onDecline();
    });
    connect(accept, &QPushButton::clicked, this, [this] {
        if (m_onAccept)
            m_onAccept();
    });
}

void DiagnosticsConsentSheet::reject()
{
    // Closing is no answer: the owner keeps the question open and asks again when it is next due.
    if (m_onDismiss)
        m_onDismiss();
    else
        QDialog::reject();
}

void DiagnosticsConsentSheet::showEvent(QShowEvent *event)
{
    // A window takes no palette from the window it is opened over: follow the scheme around it.
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, [this] { applyScheme(); });
    applyScheme();
    QDialog::showEvent(event);
    // The window it belongs to may itself still be coming up: once it is placed, over its middle.
    QTimer::singleShot(0, this, &DiagnosticsConsentSheet::presentOverOwner);
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr)
        owner->installEventFilter(this);
}

void DiagnosticsConsentSheet::presentOverOwner()
{
    if (!isVisible())
        return;
    if (QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr) {
        QRect placed(QPoint(), size());
        placed.moveCenter(owner->geometry().center());
        // Whole on the owner's screen, even over a window partly off it.
        if (const QScreen *screen = owner->screen()) {
            const QRect available = screen->availableGeometry();
            placed.moveLeft(std::clamp(placed.left(), available.left(),
                                       std::max(available.left(), available.right() - placed.width() + 1)));
            placed.moveTop(std::clamp(placed.top(), available.top(),
                                      std::max(available.top(), available.bottom() - placed.height() + 1)));
        }
        move(placed.topLeft());
    }
    raise();
    activateWindow();
    if (auto *accept = findChild<QPushButton *>(QStringLiteral("accept")); accept && !isAncestorOf(focusWidget()))
        accept->setFocus(Qt::ActiveWindowFocusReason);
}

bool DiagnosticsConsentSheet::eventFilter(QObject *watched, QEvent *event)
{
    // The window behind a modal question cannot be used while it is open: whenever it comes to
    // the front, the question does, with the keyboard.
    if (event->type() == QEvent::WindowActivate && isVisible() && parentWidget() &&
        watched == parentWidget()->window())
        QTimer::singleShot(0, this, [this] {
            if (!isVisible())
                return;
            raise();
            activateWindow();
        });
    return QDialog::eventFilter(watched, event);
}

void DiagnosticsConsentSheet::applyScheme()
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    QPalette palette = formPalette(scheme);
    palette.setColor(QPalette::Window, SettingsPaneForm::backgroundColor(scheme));
    setPalette(palette);
    setAutoFillBackground(true);
}

} // namespace tolvane
