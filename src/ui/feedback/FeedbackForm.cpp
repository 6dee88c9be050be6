#include "ui/feedback/FeedbackForm.h"

#include "diagnostics/DiagnosticsExporter.h"
#include "diagnostics/FeedbackDelivery.h"
#include "logging/AnalyticsEvents.h"
#include "logging/DiagnosticsService.h"
#include "platform/system/BundleInfo.h"
#include "platform/system/Clock.h"
#include "settings/SettingsStore.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/AccessibleRoles.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ReadingOrder.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoroFuture>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QtConcurrent>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane {

namespace {

// Lengths and sizes at the desktop's nominal text size.
constexpr int kFormWidth = 420;
constexpr int kInset = 20;
constexpr int kRowSpacing = 14;
constexpr int kMessageHeight = 130;
constexpr double kTitlePoints = 15;
constexpr double kCaptionPoints = 11;
constexpr double kFieldPoints = 12;
constexpr double kNoticePoints = 11;
constexpr double kSentPoints = 13;
constexpr double kHeaderSymbolPoints = 15;
constexpr double kNoticeSymbolPoints = 11;
constexpr double kSentSymbolPoints = 22;
constexpr double kRecentLogSeconds = 900;
constexpr int kRecentLogLines = 500;
constexpr qint64 kRecentLogBytes = 8192;

const QString kTitle = QStringLiteral("Tell me about it");
const QString kEmailCaption = QStringLiteral("Email (optional)");
const QString kEmailPlaceholder = QStringLiteral("Add yours if you'd like a reply");
const QString kInvalidEmail = QStringLiteral("Enter a valid email address or leave it blank.");
const QString kIncludeLog = QStringLiteral("Include the last 15 minutes of activity");
const QString kSentText = QStringLiteral("Thanks \u2014 your feedback is on its way.");

// The desktop's font at one of the form's sizes: it grows with the desktop's text like every other
// form's, and with the design overrides' font scale where one is in effect.
QFont formFont(const QWidget *widget, double points, QFont::Weight weight = QFont::Normal)
{
    const ViewEnvironment *environment = ViewEnvironment::of(widget);
    const double scale = environment ? environment->fontScale() : 1.0;
    return SettingsStyle::font(points * scale, weight, widget->font());
}

ColorScheme schemeOf(const QWidget *widget)
{
    const ViewEnvironment *environment = ViewEnvironment::of(widget);
    return environment ? environment->colorScheme() : ColorScheme::light;
}

QLabel *symbolLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    return label;
}

void setSymbol(QLabel *label, const QString &name, double points, const QColor &color)
{
    const double ratio = label->devicePixelRatioF();
    QImage image = SymbolCatalogue::image(name, points, color, QFont::Normal, ratio);
    label->setPixmap(QPixmap::fromImage(std::move(image)));
}

// An icon beside wrapped text, as the red notices and the reassurance line use it.
QWidget *noticeRow(QWidget *parent, QLabel *&icon, QLabel *&text)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon = symbolLabel(row);
    text = new QLabel(row);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return row;
}

} // namespace

// A segment of the kind picker: its style sheet draws the face, which the desktop style's focus mark
// barely changes; the kit rings the focus on the face as it does every button's.
class FeedbackKindSegment : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The faces the style sheet gives the segment, as they show on the form.
    void setFaces(const QColor &face, const QColor &chosenFace)
    {
        m_face = face;
        m_chosenFace = chosenFace;
        update();
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPushButton::paintEvent(event);
        QPainter painter(this);
        FocusRing::paintOnFace(painter, QRectF(rect()), isChecked() ? m_chosenFace : m_face, this);
    }

private:
    QColor m_face;
    QColor m_chosenFace;
};

FeedbackForm::FeedbackForm(SettingsStore &settings, FeedbackDelivery &delivery, Clock &clock, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_delivery(delivery), m_clock(clock)
{
    m_recentLog = [] {
        return DiagnosticsExporter::fetchRecentLog(kRecentLogSeconds, kRecentLogLines, kRecentLogBytes);
    };
    m_dismiss = [this] { window()->close(); };
    setWindowTitle(kWindowTitle);
    // Opened in a build that cannot deliver (through a link), the form says so instead of failing
    // on Send with a connection message.
    m_state.deliveryAvailable = FeedbackDelivery::isAvailable();
    build();
    connect(&m_settings, &SettingsStore::diagnosticsEnabledChanged, this, &FeedbackForm::refresh);
    connect(&m_settings, &SettingsStore::diagnosticsConsentResolvedChanged, this, &FeedbackForm::refresh);
    refresh();
}

FeedbackForm::~FeedbackForm()
{
    // A confirmation still counting down must not close a window through a form that is gone.
    m_confirmationToken.cancel();
}

void FeedbackForm::build()
{
    // The form's lengths are at the desktop's nominal text size and grow with its text.
    setFixedWidth(Typeface::desktopScaledLength(kFormWidth));
    setAutoFillBackground(true);

    m_inputs = new QWidget(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_inputs);
    auto *rows = new QVBoxLayout(m_inputs);
    const int inset = Typeface::desktopScaledLength(kInset);
    rows->setContentsMargins(inset, inset, inset, inset);
    rows->setSpacing(Typeface::desktopScaledLength(kRowSpacing));

    buildHeader(rows);
    buildKindPicker(rows);
    buildMessage(rows);
    buildEmail(rows);
    buildNotices(rows);
    buildButtons(rows);
    buildShortcuts();
    buildConfirmation();

    applyEnvironment();
}

void FeedbackForm::buildHeader(QVBoxLayout *rows)
{
    auto *header = new QHBoxLayout;
    header->setSpacing(Typeface::desktopScaledLength(8));
    m_headerIcon = symbolLabel(m_inputs);
    auto *title = new QLabel(kTitle, m_inputs);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(formFont(this, kTitlePoints, QFont::DemiBold));
    header->addWidget(m_headerIcon, 0, Qt::AlignVCenter);
    header->addWidget(title, 1, Qt::AlignVCenter);
    rows->addLayout(header);
}

// Two segments filling the width (a group of two radio buttons for screen readers).
void FeedbackForm::buildKindPicker(QVBoxLayout *rows)
{
    QWidget *kinds = AccessibleRoles::makeGroup(QStringLiteral("Feedback kind"), m_inputs);
    auto *picker = new QHBoxLayout(kinds);
    picker->setContentsMargins(0, 0, 0, 0);
    picker->setSpacing(0);
    auto *group = new QButtonGroup(m_inputs);
    group->setExclusive(true);
    m_bugButton = new FeedbackKindSegment(rawValue(FeedbackKind::bug), kinds);
    m_ideaButton = new FeedbackKindSegment(rawValue(FeedbackKind::idea), kinds);
    for (FeedbackKindSegment *button : {m_bugButton, m_ideaButton}) {
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        picker->addWidget(button);
    }
    m_bugButton->setObjectName(QStringLiteral("segmentFirst"));
    m_ideaButton->setObjectName(QStringLiteral("segmentLast"));
    m_bugButton->setAccessibleName(QStringLiteral("Feedback kind: Bug"));
    m_ideaButton->setAccessibleName(QStringLiteral("Feedback kind: Idea"));
    connect(m_bugButton, &QPushButton::clicked, this, [this] { setKind(FeedbackKind::bug); });
    connect(m_ideaButton, &QPushButton::clicked, this, [this] { setKind(FeedbackKind::idea); });
    rows->addWidget(kinds);
}

void FeedbackForm::buildMessage(QVBoxLayout *rows)
{
    m_message = new QPlainTextEdit(m_inputs);
    m_message->setObjectName(QStringLiteral("messageWell"));
    m_message->setMinimumHeight(Typeface::desktopScaledLength(kMessageHeight));
    m_message->setTabChangesFocus(true);
    m_message->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_message->document()->setDocumentMargin(8);
    m_message->setAccessibleName(QStringLiteral("Message"));
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        if (m_refreshing)
            return;
        m_state.message = m_message->toPlainText();
        m_state.submissionError.reset();
        refresh();
    });
    rows->addWidget(m_message);
}

void FeedbackForm::buildEmail(QVBoxLayout *rows)
{
    auto *emailGroup = new QVBoxLayout;
    emailGroup->setSpacing(Typeface::desktopScaledLength(4));
    auto *caption = new QLabel(kEmailCaption, m_inputs);
    caption->setObjectName(QStringLiteral("secondary"));
    caption->setFont(formFont(this, kCaptionPoints, QFont::Medium));
    m_email = new QLineEdit(m_inputs);
    m_email->setPlaceholderText(kEmailPlaceholder);
    m_email->setFont(formFont(this, kFieldPoints));
    m_email->setAccessibleName(kEmailCaption);
    caption->setBuddy(m_email);
    connect(m_email, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_state.email = text;
        m_state.submissionError.reset();
        refresh();
    });
    connect(m_email, &QLineEdit::returnPressed, this, &FeedbackForm::send);
    emailGroup->addWidget(caption);
    emailGroup->addWidget(m_email);
    rows->addLayout(emailGroup);
}

// The invalid-address warning, the choice to attach the log, what a send carries and why the
// last send failed.
void FeedbackForm::buildNotices(QVBoxLayout *rows)
{
    QLabel *invalidIcon = nullptr;
    QLabel *invalidText = nullptr;
    m_invalidEmailRow = noticeRow(m_inputs, invalidIcon, invalidText);
    m_invalidEmailRow->setObjectName(QStringLiteral("invalidEmailRow"));
    invalidText->setText(kInvalidEmail);
    invalidText->setObjectName(QStringLiteral("warning"));
    invalidText->setFont(formFont(this, kNoticePoints));
    invalidIcon->setObjectName(QStringLiteral("exclamationmark.circle"));
    rows->addWidget(m_invalidEmailRow);

    m_includeLog = new QCheckBox(kIncludeLog, m_inputs);
    m_includeLog->setChecked(m_state.includeLog);
    connect(m_includeLog, &QCheckBox::toggled, this, [this](bool on) {
        m_state.includeLog = on;
        refresh();
    });
    rows->addWidget(m_includeLog);

    QWidget *reassuranceRow = noticeRow(m_inputs, m_reassuranceIcon, m_reassurance);
    m_reassurance->setObjectName(QStringLiteral("secondary"));
    m_reassurance->setFont(formFont(this, kNoticePoints));
    rows->addWidget(reassuranceRow);

    QLabel *errorIcon = nullptr;
    m_errorRow = noticeRow(m_inputs, errorIcon, m_errorText);
    m_errorRow->setObjectName(QStringLiteral("errorRow"));
    m_errorText->setObjectName(QStringLiteral("warning"));
    m_errorText->setFont(formFont(this, kNoticePoints));
    errorIcon->setObjectName(QStringLiteral("wifi.exclamationmark"));
    rows->addWidget(m_errorRow);
}

void FeedbackForm::buildButtons(QVBoxLayout *rows)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), m_inputs);
    m_sendButton = new QPushButton(QStringLiteral("Send"), m_inputs);
    m_sendButton->setDefault(true);
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
    m_sendButton->setAccessibleName(QStringLiteral("Send"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_dismiss(); });
    connect(m_sendButton, &QPushButton::clicked, this, &FeedbackForm::send);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_sendButton);
    rows->addLayout(buttons);
}

void FeedbackForm::buildShortcuts()
{
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { m_dismiss(); });
    // Return belongs to the message editor (new lines); Ctrl+Return sends from anywhere.
    auto *sendShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    sendShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sendShortcut, &QShortcut::activated, this, &FeedbackForm::send);
}

// The confirmation, laid over everything while shown.
void FeedbackForm::buildConfirmation()
{
    m_confirmation = new QWidget(this);
    m_confirmation->setAutoFillBackground(true);
    auto *confirmationLayout = new QVBoxLayout(m_confirmation);
    confirmationLayout->setSpacing(Typeface::desktopScaledLength(10));
    confirmationLayout->addStretch(1);
    m_confirmationIcon = symbolLabel(m_confirmation);
    auto *sentLabel = new QLabel(kSentText, m_confirmation);
    sentLabel->setFont(formFont(this, kSentPoints, QFont::Medium));
    // As wide as the form, its lines centred: a larger font wraps it instead of cutting it.
    sentLabel->setAlignment(Qt::AlignHCenter);
    sentLabel->setWordWrap(true);
    confirmationLayout->addWidget(m_confirmationIcon, 0, Qt::AlignHCenter);
    confirmationLayout->addWidget(sentLabel);
    confirmationLayout->addStretch(1);
    m_confirmation->hide();
}

void FeedbackForm::applyEnvironment()
{
    const ColorScheme scheme = schemeOf(this);
    const QPalette colors = formPalette(scheme);
    const QColor secondary = Palette::secondaryLabel().resolved(scheme);
    const QColor red = Palette::redText().resolved(scheme);
    const QColor accent = Palette::brandGreen();
    setPalette(colors);
    m_confirmation->setPalette(colors);
    for (QLabel *label : findChildren<QLabel *>()) {
        QPalette labelColors = colors;
        if (label->objectName() == QLatin1String("secondary"))
            labelColors.setColor(QPalette::WindowText, secondary);
        else if (label->objectName() == QLatin1String("warning"))
            labelColors.setColor(QPalette::WindowText, red);
        label->setPalette(labelColors);
    }

    // The message well: a rounded field with a focus ring in the desktop's focus colour.
    const auto css = [](const QColor &color) { return color.name(QColor::HexArgb); };
    m_message->setStyleSheet(
        QStringLiteral("QPlainTextEdit { background: %1; color: %2; border: 1px solid %3;"
                       " border-radius: 6px; }"
                       "QPlainTextEdit:focus { border: 2px solid %4; }"
                       "QPlainTextEdit:disabled { color: %5; }")
            .arg(css(colors.color(QPalette::Base)), css(colors.color(QPalette::Text)),
                 css(Palette::separator().resolved(scheme)), css(Palette::accent().resolved(scheme)),
                 css(colors.color(QPalette::Disabled, QPalette::Text))));
    // The style sheet's text colour gives the placeholder half its strength, too faint to read;
    // it takes the kit's placeholder tone once the sheet is applied.
    QPalette messageColors = m_message->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        messageColors.setColor(group, QPalette::PlaceholderText, colors.color(QPalette::PlaceholderText));
    m_message->setPalette(messageColors);
    // The kind picker's chosen segment is the form's green, with the ink that reads on it.
    QColor selected = accent;
    selected.setAlphaF(0.9f);
    const QColor selectedFace = mixedColor(colors.color(QPalette::Window), accent, 0.9);
    const QColor onSelected = Palette::inkOn(selectedFace);
    // The segment rings its own focus (no outline from the sheet).
    const QString segment =
        QStringLiteral("QPushButton { background: %2; color: %3; border: 1px solid %4; border-radius: 5px;"
                       " padding: %6px %7px; outline: none; }"
                       "QPushButton:disabled { color: %5; }"
                       "QPushButton:checked { background: %1; color: %8; border-color: %1; }")
            .arg(css(selected), css(colors.color(QPalette::Button)), css(colors.color(QPalette::ButtonText)),
                 css(colors.color(QPalette::Mid)),
                 css(colors.color(QPalette::Disabled, QPalette::ButtonText)))
            .arg(Typeface::desktopScaledLength(4))
            .arg(Typeface::desktopScaledLength(8))
            .arg(css(onSelected));
    for (FeedbackKindSegment *button : {m_bugButton, m_ideaButton}) {
        button->setStyleSheet(segment);
        button->setFaces(colors.color(QPalette::Button), selectedFace);
    }

    const double symbolScale = Typeface::desktopTextScale();
    setSymbol(m_headerIcon, QStringLiteral("exclamationmark.bubble.fill"), kHeaderSymbolPoints * symbolScale, accent);
    setSymbol(m_reassuranceIcon, QStringLiteral("lock.shield"), kNoticeSymbolPoints * symbolScale, secondary);
    setSymbol(m_confirmationIcon, QStringLiteral("paperplane.fill"), kSentSymbolPoints * symbolScale, accent);
    for (QLabel *icon : findChildren<QLabel *>()) {
        if (icon->objectName() == QLatin1String("exclamationmark.circle") ||
            icon->objectName() == QLatin1String("wifi.exclamationmark"))
            setSymbol(icon, icon->objectName(), kNoticeSymbolPoints * symbolScale, red);
    }
    // The styled well and segments take other heights than before: the form follows.
    fitHeight();
}

void FeedbackForm::refresh()
{
    m_refreshing = true;
    const bool editable = !m_state.isSending;
    m_bugButton->setChecked(m_state.kind == FeedbackKind::bug);
    m_ideaButton->setChecked(m_state.kind == FeedbackKind::idea);
    m_bugButton->setEnabled(editable);
    m_ideaButton->setEnabled(editable);
    if (m_message->toPlainText() != m_state.message)
        m_message->setPlainText(m_state.message);
    m_message->setPlaceholderText(m_state.messagePlaceholder());
    m_message->setEnabled(editable);
    if (m_email->text() != m_state.email)
        m_email->setText(m_state.email);
    m_email->setEnabled(editable);
    m_invalidEmailRow->setVisible(NormalizedEmail::check(m_state.email).isInvalid());
    m_includeLog->setChecked(m_state.includeLog);
    m_includeLog->setEnabled(editable);
    m_reassurance->setText(
        m_state.reassuranceText(m_settings.diagnosticsEnabled(), m_settings.diagnosticsConsentResolved()));
    const std::optional<QString> error = m_state.shownError();
    m_errorRow->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    m_sendButton->setText(m_state.isSending ? QStringLiteral("Sending\u2026") : QStringLiteral("Send"));
    m_sendButton->setEnabled(m_state.canSend());
    m_sendButton->setToolTip(m_state.sendHelp());
    m_sendButton->setAccessibleDescription(m_state.sendHelp());
    if (m_state.sent != m_confirmation->isVisible()) {
        m_confirmation->setGeometry(rect());
        m_confirmation->setVisible(m_state.sent);
        m_confirmation->raise();
    }
    m_refreshing = false;
    fitHeight();
}

void FeedbackForm::fitHeight()
{
    // A size hint guesses the height of wrapped notices at some other width: windows that size
    // themselves to it squeezed the buttons when a notice appeared. The form takes the height its
    // rows need at its own width, so whatever holds it grows with it.
    QLayout *rows = layout();
    rows->activate();
    const int needed = rows->hasHeightForWidth() ? rows->totalHeightForWidth(width()) : rows->sizeHint().height();
    setFixedHeight(std::max(needed, rows->totalMinimumSize().height()));
    adjustSize();
    // Holders sized to their content follow now, not a frame later with the buttons cut meanwhile.
    for (QWidget *holder = parentWidget(); holder; holder = holder->parentWidget()) {
        if (QLayout *layout = holder->layout())
            layout->activate();
        if (holder->isWindow())
            break;
    }
}

void FeedbackForm::setKind(FeedbackKind kind)
{
    m_state.kind = kind;
    refresh();
}

void FeedbackForm::send()
{
    if (!m_state.canSend())
        return;
    m_state.isSending = true;
    m_state.submissionError.reset();
    refresh();
    const NormalizedEmail email = NormalizedEmail::check(m_state.email);
    runSend(QPointer<FeedbackForm>(this), &m_delivery,
            m_state.includeLog ? m_recentLog : std::function<QString()>(), m_state.kind,
            m_state.message.trimmed(),
            email.kind == NormalizedEmail::Case::valid ? std::optional<QString>(email.address) : std::nullopt,
            BundleInfo::main().appVersionString());
}

QCoro::Task<void> FeedbackForm::runSend(QPointer<FeedbackForm> form, FeedbackDelivery *delivery,
                                        std::function<QString()> recentLog, FeedbackKind kind,
                                        QString message, std::optional<QString> email, QString version)
{
    std::optional<QString> log;
    if (recentLog) {
        // Reading the log can take a while: never on the main thread.
        log = co_await QtConcurrent::run(recentLog);
    }
    const QString text = composeFeedbackText(kind, version, message, log);
    const FeedbackDelivery::Result result = co_await delivery->sendFeedback(text, email);
    if (!form)
        co_return;
    form->finishSend(result.has_value(), result ? QString() : description(result.error()));
}

void FeedbackForm::finishSend(bool success, const QString &failure)
{
    m_state.isSending = false;
    if (success) {
        DiagnosticsService::shared().signal(AnalyticsEvent::feedbackSubmitted,
                                            {{QStringLiteral("kind"), rawValue(m_state.kind).toLower()}});
        m_state.sent = true;
        refresh();
        showConfirmation();
    } else {
        m_state.submissionError = failure;
        refresh();
        // The controls were disabled while sending and the focus went to Cancel; the next step
        // is sending again, so Return must not close the form.
        if (m_sendButton->isEnabled())
            m_sendButton->setFocus(Qt::OtherFocusReason);
    }
}

void FeedbackForm::showConfirmation()
{
    m_confirmationToken = CancelToken();
    confirmationCountdown(QPointer<FeedbackForm>(this), &m_clock, m_confirmationToken);
}

QCoro::Task<void> FeedbackForm::confirmationCountdown(QPointer<FeedbackForm> form, Clock *clock,
                                                      CancelToken token)
{
    co_await clock->sleepContinuous(kConfirmationTime, token);
    // Also when cancelled early, as long as the form is still there.
    if (form && !token.isCancelled())
        form->closeAfterConfirmation();
}

void FeedbackForm::closeAfterConfirmation()
{
    m_dismiss();
    m_state.message.clear();
    m_state.email.clear();
    m_state.sent = false;
    refresh();
}

void FeedbackForm::requestInitialMessageFocus()
{
    if (m_requestedInitialFocus)
        return;
    m_requestedInitialFocus = true;
    // After this turn, so the window has finished becoming active.
    QTimer::singleShot(0, this, [this] { m_message->setFocus(Qt::OtherFocusReason); });
}

bool FeedbackForm::eventFilter(QObject *watched, QEvent *event)
{
    auto *hostWindow = qobject_cast<QWidget *>(watched);
    if (hostWindow && hostWindow == window() && hostWindow->windowTitle() == kWindowTitle) {
        if (event->type() == QEvent::WindowActivate) {
            requestInitialMessageFocus();
        } else if (event->type() == QEvent::Close || event->type() == QEvent::Hide) {
            m_requestedInitialFocus = false;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FeedbackForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Tab follows the form from the top, laid out as shown: the kind first, then the message.
    ReadingOrder::apply(m_inputs);
    connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &FeedbackForm::applyEnvironment,
            Qt::UniqueConnection);
    applyEnvironment();
    if (window() != this)
        window()->installEventFilter(this);
    else
        installEventFilter(this);
}

void FeedbackForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_confirmation->setGeometry(rect());
}

} // namespace tolvane
