#include "ui/preferences/PreferencesView.h"

#include "engine/CommuteViewModel.h"
#include "engine/PollTrigger.h"
#include "settings/SettingsStore.h"
#include "ui/DiagnosticsConsentSheet.h"
#include "ui/forms/SettingsPaneForm.h"
#include "ui/kit/FocusRing.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/ScrollBarLook.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PaneContent.h"
#include "ui/preferences/PreferencesViewModel.h"
#include "ui/preferences/SettingsPaneLabel.h"

#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tolvane {

namespace {

namespace look {
constexpr int sidebarInset = 8; // around the list
constexpr int rowInset = 8;     // left of a row's tile
constexpr int rowPadding = 2;   // above and below a row
constexpr int titleInsetX = 20; // the detail title, aligned with the pane's sections
constexpr int titleInsetTop = 14;
constexpr int titleInsetBottom = 4;
constexpr double titlePoints = 15;
constexpr double ringInset = 2; // the focus ring, inside the row's selection
constexpr double ringRadius = 4;
} // namespace look

constexpr int kPaneRole = Qt::UserRole;

// The sidebar's rows as the style draws them, with a focus ring of our own in place of the style's
// faint one: a ring inset in the row, in the ink of the selection's fill on a selected row and the
// program's green on the sidebar's ground, so it stands out from what lies beside it.
class SidebarDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (!(option.state & QStyle::State_HasFocus) || !(option.state & QStyle::State_KeyboardFocusChange))
            return;
        const bool selected = option.state & QStyle::State_Selected;
        const QColor ground = option.palette.color(selected ? QPalette::Highlight : QPalette::Base);
        const ColorScheme scheme = ViewEnvironment::of(option.widget)->colorScheme();
        FocusRing::paint(*painter,
                         QRectF(option.rect)
                             .adjusted(look::ringInset, look::ringInset, -look::ringInset, -look::ringInset),
                         look::ringRadius, FocusRing::settingsColor(ground, scheme));
    }
};

} // namespace

PreferencesView::PreferencesView(SettingsStore &settings, std::shared_ptr<PreferencesViewModel> viewModel,
                                 DeveloperObjects developer, ViewEnvironment *environment, QWidget *parent)
    : QWidget(parent), m_settings(settings), m_viewModel(std::move(viewModel)), m_developer(developer)
{
    // An environment already owned (the window's) is inherited through one of the view's own.
    if (environment)
        ViewEnvironment::install(this,
                                 environment->parent() ? new ViewEnvironment(environment) : environment);
    setObjectName(QStringLiteral("preferences"));
    m_facts = currentFacts();
    m_selection = PreferencesPresenter::initialSelection(m_facts);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    layout->addWidget(split);

    m_sidebar = new QListWidget;
    m_sidebar->setObjectName(QStringLiteral("sidebar"));
    m_sidebar->setAccessibleName(QStringLiteral("Settings"));
    m_sidebar->setFrameShape(QFrame::NoFrame);
    m_sidebar->setContentsMargins(look::sidebarInset, look::sidebarInset, look::sidebarInset,
                                  look::sidebarInset);
    m_sidebar->setSelectionMode(QAbstractItemView::SingleSelection);
    m_sidebar->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_sidebar->setMinimumWidth(PreferencesPresenter::kSidebarMinimumWidth);
    m_sidebar->setMaximumWidth(PreferencesPresenter::kSidebarMaximumWidth);
    m_sidebar->setItemDelegate(new SidebarDelegate(m_sidebar));
    split->addWidget(m_sidebar);

    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setAutoFillBackground(true);
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    m_detailTitle = new QLabel;
    m_detailTitle->setObjectName(QStringLiteral("detailTitle"));
    QFont titleFont = m_detailTitle->font();
    titleFont.setPointSizeF(look::titlePoints * Typeface::desktopTextScale());
    titleFont.setWeight(QFont::DemiBold);
    m_detailTitle->setFont(titleFont);
    m_detailTitle->setContentsMargins(look::titleInsetX, look::titleInsetTop, look::titleInsetX,
                                      look::titleInsetBottom);
    m_detailLayout->addWidget(m_detailTitle);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({PreferencesPresenter::kSidebarIdealWidth,
                     PreferencesPresenter::kMinimumWidth - PreferencesPresenter::kSidebarIdealWidth});

    rebuildSidebar();
    showDetail();
    connect(m_sidebar, &QListWidget::itemSelectionChanged, this, &PreferencesView::showSidebarSelection);
    connect(m_sidebar, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (item)
            select(SettingsPane(item->data(kPaneRole).toInt()));
    });

    connect(&m_settings, &SettingsStore::events, this, &PreferencesView::onSettingsEvent);
    for (auto signal :
         {&SettingsStore::homeCoordinateChanged, &SettingsStore::workCoordinateChanged,
          &SettingsStore::devHomeCoordinateChanged, &SettingsStore::devWorkCoordinateChanged,
          &SettingsStore::devAddressOverrideEnabledChanged, &SettingsStore::developerModeEnabledChanged,
          &SettingsStore::diagnosticsConsentResolvedChanged})
        connect(&m_settings, signal, this, &PreferencesView::onFactsChanged);

    followEnvironment();
}

PreferencesView::~PreferencesView()
{
    // Addresses typed but not yet looked up are looked up as the window goes; the look-ups hold
    // the view model and finish on their own.
    m_viewModel->geocode(SettingsStore::AddressKind::home);
    m_viewModel->geocode(SettingsStore::AddressKind::work);
}

PreferencesFacts PreferencesView::currentFacts() const
{
    const bool toolsPresent =
        m_developer.commuteViewModel && m_developer.mockProvider && m_developer.designOverrides;
    return PreferencesPresenter::facts(m_settings, toolsPresent);
}

void PreferencesView::select(std::optional<SettingsPane> pane)
{
    if (pane == m_selection)
        return;
    m_selection = pane;
    const int row = pane ? int(m_panes.indexOf(*pane)) : -1;
    if (m_sidebar->currentRow() != row) {
        const QSignalBlocker quiet(m_sidebar);
        m_sidebar->setCurrentRow(row);
    }
    showSidebarSelection();
    showDetail();
}

void PreferencesView::rebuildSidebar()
{
    m_panes = PreferencesPresenter::panes(m_facts);
    const QSignalBlocker quiet(m_sidebar);
    m_sidebar->clear();
    for (const SettingsPane pane : std::as_const(m_panes)) {
        auto *item = new QListWidgetItem(m_sidebar);
        item->setData(kPaneRole, int(pane));
        item->setData(Qt::AccessibleTextRole, SettingsPanes::title(pane));
        auto *label = new SettingsPaneLabel(pane);
        label->setContentsMargins(look::rowInset, look::rowPadding, look::rowInset, look::rowPadding);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        item->setSizeHint(label->sizeHint());
        m_sidebar->setItemWidget(item, label);
    }
    m_sidebar->setCurrentRow(m_selection ? int(m_panes.indexOf(*m_selection)) : -1);
    showSidebarSelection();
}

void PreferencesView::showSidebarSelection()
{
    for (int row = 0; row < m_sidebar->count(); ++row) {
        QListWidgetItem *item = m_sidebar->item(row);
        if (auto *label = qobject_cast<SettingsPaneLabel *>(m_sidebar->itemWidget(item)))
            label->setSelected(item->isSelected());
    }
}

void PreferencesView::showDetail()
{
    m_detailTitle->setText(PreferencesPresenter::detailTitle(m_selection));
    if (m_paneContent) {
        m_detailLayout->removeWidget(m_paneContent);
        // Hidden at once: until it is deleted on a later turn of the event loop, a shown pane
        // would still take Tab from the sidebar.
        m_paneContent->hide();
        m_paneContent->deleteLater();
    }
    const PaneServices services{m_settings,
                                *m_viewModel,
                                m_developer.commuteViewModel,
                                m_developer.mockProvider,
                                m_developer.designOverrides,
                                ViewEnvironment::of(this)};
    m_paneContent = makePaneContent(PreferencesPresenter::shownPane(m_selection), services);
    m_detailLayout->addWidget(m_paneContent, 1);
}

QSize PreferencesView::minimumSizeHint() const
{
    // At least the window's smallest size, and as wide as the pane shown needs (large desktop
    // text), the window growing with it.
    return QWidget::minimumSizeHint().expandedTo(
        QSize(PreferencesPresenter::kMinimumWidth, PreferencesPresenter::kMinimumHeight));
}

void PreferencesView::onSettingsEvent(SettingsChange change)
{
    if (change == SettingsChange::baselineRefetchNeeded && isVisible())
        m_viewModel->fetchBaseline();
}

void PreferencesView::onFactsChanged()
{
    const PreferencesFacts before = m_facts;
    m_facts = currentFacts();
    const bool developerBefore = PreferencesPresenter::developerPaneAvailable(before);
    const bool developerNow = PreferencesPresenter::developerPaneAvailable(m_facts);
    if (developerBefore != developerNow) {
        const auto selection = PreferencesPresenter::selectionAfterDeveloperChange(m_selection, developerNow);
        rebuildSidebar();
        if (selection != m_selection)
            select(selection);
    }
    if (before.bothPlacesKnown != m_facts.bothPlacesKnown)
        askForConsentIfDue();
}

void PreferencesView::showEvent(QShowEvent *event)
{
    // The environment may have been installed above the view after it was made.
    followEnvironment();
    QWidget::showEvent(event);
    askForConsentIfDue();
}

void PreferencesView::askForConsentIfDue()
{
    if (PreferencesPresenter::consentDue(m_facts))
        setShowingConsent(true);
}

void PreferencesView::setShowingConsent(bool showing)
{
    if (showing == showingConsent())
        return;
    if (!showing) {
        m_consentSheet->hide();
        m_consentSheet->deleteLater();
        m_consentSheet = nullptr;
        return;
    }
    // Dismissed without an answer, the question stays open and comes again when next due.
    m_consentSheet = new DiagnosticsConsentSheet([this] { resolveConsent(true); },
                                                 [this] { resolveConsent(false); }, this,
                                                 [this] { setShowingConsent(false); });
    m_consentSheet->setObjectName(QStringLiteral("consentSheet"));
    m_consentSheet->setWindowModality(Qt::WindowModal);
    m_consentSheet->open();
}

void PreferencesView::resolveConsent(bool enabled)
{
    m_settings.resolveDiagnosticsConsent(enabled);
    setShowingConsent(false);
}

void PreferencesView::followEnvironment()
{
    disconnect(m_environmentConnection);
    m_environmentConnection =
        connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this, &PreferencesView::applyScheme);
    applyScheme();
}

void PreferencesView::applyScheme()
{
    const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
    // The window's controls take its tint.
    QPalette palette = settingsPalette(scheme);
    palette.setColor(QPalette::Window, SettingsPaneForm::backgroundColor(scheme));
    setPalette(palette);
    QPalette sidebarPalette = palette;
    sidebarPalette.setColor(QPalette::Base, Palette::backgroundBottom().resolved(scheme));
    m_sidebar->setPalette(sidebarPalette);
    ScrollBarLook::apply(m_sidebar->verticalScrollBar(), scheme);
}

PreferencesView *makePreferencesView(SettingsStore &settings, CommuteViewModel &commuteViewModel,
                                     MockTrafficProvider &mockProvider, DevDesignOverrides &designOverrides,
                                     ViewEnvironment *environment, PreferencesServices services)
{
    auto model =
        PreferencesViewModel::create(settings, &commuteViewModel.locationManager(), std::move(services));
    QPointer<CommuteViewModel> engine(&commuteViewModel);
    model->setOnAddressesConfigured([engine] {
        if (engine)
            engine->requestPoll(PollTrigger::manual);
    });
    return new PreferencesView(settings, std::move(model),
                               {&commuteViewModel, &mockProvider, &designOverrides}, environment);
}

} // namespace tolvane
