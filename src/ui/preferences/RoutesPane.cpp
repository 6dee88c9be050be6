#include "ui/preferences/RoutesPane.h"

#include "providers/LocationManager.h"
#include "ui/forms/FormDecorations.h"
#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsSection.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/FocusedWheel.h"
#include "ui/kit/Palette.h"
#include "ui/kit/RedrawCoalescer.h"
#include "ui/kit/SymbolCatalogue.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/preferences/PreferencesViewModel.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

namespace tolvane {

namespace {

namespace look {
constexpr int addressLineSpacing = 6;
constexpr int addressItemSpacing = 8;
constexpr int statusWidth = 16;
constexpr double statusPoints = 12;
constexpr double spinnerPoints = 16;
constexpr double spinnerScale = 0.7;
constexpr double locateSymbolPoints = 13;
constexpr int warningSpacing = 8;
constexpr int warningTrailingSpace = 8;
constexpr double warningPoints = 11;
constexpr double warningSymbolPoints = 12;
constexpr int accessSpacing = 10;
constexpr int accessDotSpacing = 5;
constexpr int accessDotDiameter = 7;
const QString warningSymbol = QStringLiteral("exclamationmark.triangle.fill");
const QString locateSymbol = QStringLiteral("location");
} // namespace look

// GNOME's settings program has a location page; other desktops have none to open.
const QString kGnomeSettingsProgram = QStringLiteral("gnome-control-center");
const QString kGnomeLocationPage = QStringLiteral("location");

ColorScheme schemeOf(const QWidget *widget)
{
    return ViewEnvironment::of(widget)->colorScheme();
}

// Shown above the addresses while the developer's address override is in effect.
QWidget *makeOverrideWarning()
{
    auto *warning = new QWidget;
    warning->setObjectName(QStringLiteral("devOverrideWarning"));
    auto *warningLine = new QHBoxLayout(warning);
    warningLine->setContentsMargins(0, 0, 0, 0);
    warningLine->setSpacing(look::warningSpacing);
    auto *warningIcon = new QLabel(warning);
    warningIcon->setObjectName(QStringLiteral("warningSymbol"));
    auto *warningText = new FormLabel(RoutesPaneText::devOverrideWarning, warning);
    warningText->setFont(SettingsStyle::font(look::warningPoints));
    warningText->setWordWrap(true);
    warningText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    warningLine->addWidget(warningIcon, 0, Qt::AlignVCenter);
    warningLine->addWidget(warningText, 1, Qt::AlignVCenter);
    warningLine->addSpacing(look::warningTrailingSpace);
    return warning;
}

// The look-up failure under an address field; hidden until there is one.
FormLabel *makeAddressMessage(const QString &name, QWidget *parent)
{
    auto *message = new FormLabel(QString(), Palette::orangeText(), parent);
    message->setObjectName(name + QStringLiteral("Message"));
    message->setFont(SettingsStyle::valueFont());
    message->setWordWrap(true);
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setVisible(false);
    return message;
}

} // namespace

RoutesPane::RoutesPane(SettingsStore &settings, PreferencesViewModel *viewModel,
                       LocationManager *locationManager, Services services, QWidget *parent)
    : SettingsPaneForm(parent), m_settings(&settings), m_viewModel(viewModel),
      m_locationManager(locationManager), m_services(std::move(services))
{
    using namespace RoutesPaneText;
    if (!m_services.openLocationSettings)
        m_services.openLocationSettings = &RoutesPane::openDesktopLocationSettings;
    if (!m_services.isRenderingOffscreen)
        m_services.isRenderingOffscreen = [this] {
            return ViewEnvironment::of(this)->isRenderingOffscreen();
        };

    auto *addresses = new SettingsSection(addressesTitle, addressesFooter);
    m_warningRow = addresses->addRow(makeOverrideWarning());
    addresses->addRow(makeAddressRow(AddressKind::home, home));
    addresses->addRow(makeAddressRow(AddressKind::work, work));
    addSection(addresses);

    auto *directions = new SettingsSection(directionsTitle, directionsFooter);
    m_mapsApp = new QComboBox;
    m_mapsApp->setObjectName(QStringLiteral("openRoutesIn"));
    takeWheelOnlyWhenFocused(m_mapsApp);
    for (const MapsAppOption &option : mapsAppOptions())
        m_mapsApp->addItem(option.title);
    directions->addRow(openRoutesIn, m_mapsApp);
    if (m_locationManager)
        directions->addRow(locationAccess, makeLocationAccess());
    addSection(directions);

    connect(m_mapsApp, &QComboBox::activated, this, [this](int index) {
        const QList<MapsAppOption> options = mapsAppOptions();
        if (m_settings && index >= 0 && index < options.size())
            m_settings->setPreferredMapsApp(options[index].app);
    });
    connect(qApp, &QApplication::focusChanged, this, &RoutesPane::onFocusChanged);

    refreshOnChanges(settings, viewModel);
    refresh();
}

// A row of the directions section: the state of location access and the button that asks for it
// or opens the desktop's location settings.
QWidget *RoutesPane::makeLocationAccess()
{
    using namespace RoutesPaneText;
    auto *access = new QWidget;
    access->setObjectName(QStringLiteral("locationAccess"));
    auto *accessLine = new QHBoxLayout(access);
    accessLine->setContentsMargins(0, 0, 0, 0);
    accessLine->setSpacing(look::accessSpacing);
    auto *status = new QHBoxLayout;
    status->setSpacing(look::accessDotSpacing);
    m_accessDot = new StatusDot(look::accessDotDiameter, Palette::secondaryLabel(), access);
    m_accessText = new FormLabel(QString(), Palette::secondaryLabel(), access);
    m_accessText->setObjectName(QStringLiteral("locationStatus"));
    m_accessText->setFont(SettingsStyle::valueFont());
    status->addWidget(m_accessDot, 0, Qt::AlignVCenter);
    status->addWidget(m_accessText, 0, Qt::AlignVCenter);
    accessLine->addLayout(status);
    m_accessButton = new QPushButton(access);
    m_accessButton->setObjectName(QStringLiteral("locationAction"));
    m_accessButton->setAutoDefault(false);
    m_accessButton->setAccessibleDescription(locationAccess);
    accessLine->addWidget(m_accessButton, 0, Qt::AlignVCenter);
    connect(m_accessButton, &QPushButton::clicked, this, [this] {
        if (m_accessAction == LocationAccessAction::askNow && m_locationManager)
            m_locationManager->requestAuthorization();
        else if (m_accessAction == LocationAccessAction::openSettings)
            m_services.openLocationSettings();
    });
    return access;
}

void RoutesPane::refreshOnChanges(SettingsStore &settings, PreferencesViewModel *viewModel)
{
    m_coalescer = new RedrawCoalescer([this] { refresh(); }, this);
    for (auto signal :
         {&SettingsStore::homeAddressChanged, &SettingsStore::workAddressChanged,
          &SettingsStore::homeCoordinateChanged, &SettingsStore::workCoordinateChanged,
          &SettingsStore::homeCoordinatePinnedChanged, &SettingsStore::workCoordinatePinnedChanged,
          &SettingsStore::developerModeEnabledChanged, &SettingsStore::devAddressOverrideEnabledChanged,
          &SettingsStore::preferredMapsAppChanged})
        m_coalescer->watch(&settings, signal);
    if (viewModel) {
        for (auto signal :
             {&PreferencesViewModel::isGeocodingHomeChanged, &PreferencesViewModel::isGeocodingWorkChanged,
              &PreferencesViewModel::homeGeocodingErrorChanged,
              &PreferencesViewModel::workGeocodingErrorChanged})
            m_coalescer->watch(viewModel, signal);
    }
    if (m_locationManager)
        m_coalescer->watch(m_locationManager.data(), &LocationManager::authorizationStatusChanged);
}

RoutesPane::~RoutesPane()
{
    // The fields go after this object's own part is gone, and their focus leaving would reach it.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

// The symbols are drawn in the colours of the scheme in effect.
void RoutesPane::colorSchemeChanged()
{
    m_home.applied.reset();
    m_work.applied.reset();
    refresh();
}

QWidget *RoutesPane::makeAddressRow(AddressKind kind, const QString &label)
{
    using namespace RoutesPaneText;
    AddressRow &address = row(kind);
    const QString name = kind == AddressKind::home ? QStringLiteral("home") : QStringLiteral("work");

    auto *container = new QWidget;
    container->setObjectName(name + QStringLiteral("Row"));
    auto *lines = new QVBoxLayout(container);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(look::addressLineSpacing);
    auto *title = new FormLabel(label, container);
    lines->addWidget(title);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(look::addressItemSpacing);
    address.field = new QLineEdit(container);
    address.field->setObjectName(name + QStringLiteral("Address"));
    address.field->setAccessibleName(label);
    title->setBuddy(address.field);

    QWidget *status = makeAddressStatus(address, name, container);

    address.lookUp = new QPushButton(lookUp, container);
    address.lookUp->setObjectName(name + QStringLiteral("LookUp"));
    address.lookUp->setAccessibleName(lookUp);
    address.lookUp->setAccessibleDescription(label);
    address.lookUp->setAutoDefault(false);

    address.locate = new QToolButton(container);
    address.locate->setObjectName(name + QStringLiteral("UseWhereIAm"));
    address.locate->setAccessibleName(useWhereIAm);
    address.locate->setAccessibleDescription(label);
    address.locate->setToolTip(useWhereIAmHelp);
    address.locate->setFocusPolicy(Qt::StrongFocus);

    controls->addWidget(address.field, 1);
    controls->addWidget(status);
    controls->addWidget(address.lookUp);
    controls->addWidget(address.locate);
    lines->addLayout(controls);

    address.message = makeAddressMessage(name, container);
    lines->addWidget(address.message);
    connectAddressRow(kind);
    return container;
}

// The spinner during a look-up and the symbol of the address's state, in one fixed-width cell.
QWidget *RoutesPane::makeAddressStatus(AddressRow &address, const QString &name, QWidget *parent)
{
    auto *status = new QWidget(parent);
    status->setFixedWidth(look::statusWidth);
    auto *statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    address.spinner = new ActivityIndicator(look::spinnerPoints, look::spinnerScale, status);
    address.icon = new QLabel(status);
    address.icon->setObjectName(name + QStringLiteral("Status"));
    address.icon->setAlignment(Qt::AlignCenter);
    statusLayout->addWidget(address.spinner, 0, Qt::AlignCenter);
    statusLayout->addWidget(address.icon, 0, Qt::AlignCenter);
    return status;
}

void RoutesPane::connectAddressRow(AddressKind kind)
{
    const AddressRow &address = row(kind);
    connect(address.field, &QLineEdit::textEdited, this, [this, kind](const QString &text) {
        if (!m_settings || m_services.isRenderingOffscreen())
            return;
        if (kind == AddressKind::home)
            m_settings->setHomeAddress(text);
        else
            m_settings->setWorkAddress(text);
    });
    const auto lookUpAddress = [this, kind] {
        if (m_viewModel)
            m_viewModel->geocode(kind);
    };
    connect(address.field, &QLineEdit::returnPressed, this, lookUpAddress);
    connect(address.lookUp, &QPushButton::clicked, this, [this, kind, lookUpAddress] {
        if (!row(kind).lookUpHeld)
            lookUpAddress();
    });
    connect(address.locate, &QToolButton::clicked, this, [this, kind] {
        if (m_viewModel)
            m_viewModel->useCurrentLocation(kind);
    });
}

AddressRowInput RoutesPane::addressInput(AddressKind kind) const
{
    AddressRowInput input;
    const bool home = kind == AddressKind::home;
    input.text = home ? m_settings->homeAddress() : m_settings->workAddress();
    input.isValid =
        home ? m_settings->homeCoordinate().has_value() : m_settings->workCoordinate().has_value();
    input.isPinned = home ? m_settings->homeCoordinatePinned() : m_settings->workCoordinatePinned();
    if (m_viewModel) {
        input.isGeocoding = m_viewModel->isGeocoding(kind);
        input.error = m_viewModel->geocodingError(kind);
        input.errorFromLocation = m_viewModel->failedToLocate(kind);
    }
    return input;
}

void RoutesPane::applyAddressRow(AddressKind kind, const AddressRowModel &model)
{
    AddressRow &address = row(kind);
    // The field keeps its cursor while the user types: only a change from elsewhere is written in.
    if (address.field->text() != model.text) {
        address.field->setText(model.text);
        // A field filled from elsewhere shows the start of its address (a long one would otherwise
        // show its end, with the cursor).
        if (!address.field->hasFocus())
            address.field->setCursorPosition(0);
    }
    if (address.applied == model)
        return;
    address.applied = model;
    address.field->setReadOnly(!model.editable);

    const ColorScheme scheme = schemeOf(this);
    const bool spinning = model.status.kind == AddressStatusKind::lookingUp;
    address.spinner->setVisible(spinning);
    address.spinner->setColor(Palette::secondaryLabel().resolved(scheme));
    address.icon->setVisible(!spinning && model.status.kind != AddressStatusKind::none);
    if (!model.status.symbol.isEmpty()) {
        address.icon->setPixmap(QPixmap::fromImage(SymbolCatalogue::image(
            model.status.symbol, look::statusPoints, model.status.tint.resolved(scheme), QFont::Normal,
            std::max(devicePixelRatioF(), 2.0))));
    }
    address.icon->setToolTip(model.status.help);
    address.icon->setAccessibleName(model.status.help);
    address.field->setAccessibleDescription(model.fieldDescription);
    address.message->setVisible(model.message.has_value());
    address.message->setText(model.message.value_or(QString()));

    // Leaving the field with Tab puts the focus on "Look Up" and starts the look-up that disables it;
    // a disabled button would hand the focus on past the row. While it has the focus it stays
    // enabled, and a press during the look-up does nothing.
    address.lookUpHeld = !model.lookUpEnabled && spinning && address.lookUp->hasFocus();
    address.lookUp->setEnabled(model.lookUpEnabled || address.lookUpHeld);
    address.locate->setVisible(model.locationButtonShown);
    address.locate->setEnabled(model.locationButtonEnabled);
    address.locate->setIcon(SymbolCatalogue::icon(look::locateSymbol, look::locateSymbolPoints,
                                                  Palette::primaryLabel().resolved(scheme)));
}

void RoutesPane::onFocusChanged(QWidget *previous, QWidget *current)
{
    // Leaving an address field looks both addresses up; entering one from elsewhere does nothing.
    if (previous == current || (previous != m_home.field && previous != m_work.field))
        return;
    // A field left behind shows the start of its address again.
    static_cast<QLineEdit *>(previous)->setCursorPosition(0);
    if (!m_viewModel)
        return;
    m_viewModel->geocode(AddressKind::home);
    m_viewModel->geocode(AddressKind::work);
}

void RoutesPane::refresh()
{
    if (!m_settings || !m_mapsApp)
        return;
    const ColorScheme scheme = schemeOf(this);
    m_warningRow->setVisible(
        showsDevOverrideWarning(m_settings->developerModeEnabled(), m_settings->devAddressOverrideEnabled()));
    if (auto *icon = m_warningRow->findChild<QLabel *>(QStringLiteral("warningSymbol"))) {
        icon->setPixmap(QPixmap::fromImage(SymbolCatalogue::image(
            look::warningSymbol, look::warningSymbolPoints, Palette::orange().resolved(scheme), QFont::Normal,
            std::max(devicePixelRatioF(), 2.0))));
    }

    const bool capture = m_services.isRenderingOffscreen();
    const bool canLocate = m_viewModel && m_viewModel->locationManager();
    applyAddressRow(
        AddressKind::home,
        presentAddressRow(addressInput(AddressKind::home), canLocate,
                          capture ? std::optional(RoutesPaneText::sampleHomeAddress) : std::nullopt));
    applyAddressRow(
        AddressKind::work,
        presentAddressRow(addressInput(AddressKind::work), canLocate,
                          capture ? std::optional(RoutesPaneText::sampleWorkAddress) : std::nullopt));

    const QList<MapsAppOption> options = mapsAppOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        if (options[i].app == m_settings->preferredMapsApp())
            m_mapsApp->setCurrentIndex(int(i));
    }

    if (m_locationManager && m_accessButton) {
        const LocationAccessModel access = presentLocationAccess(m_locationManager->authorizationStatus(),
                                                                 m_locationManager->isServiceAvailable());
        m_accessText->setText(access.statusText);
        m_accessDot->setColor(access.dot);
        m_accessAction = access.action;
        m_accessButton->setText(access.actionTitle);
        m_accessButton->setAccessibleName(access.actionTitle);
        m_accessButton->setVisible(access.action != LocationAccessAction::none);
    }
}

void RoutesPane::openDesktopLocationSettings()
{
    const QString program = QStandardPaths::findExecutable(kGnomeSettingsProgram);
    if (program.isEmpty())
        return;
    QProcess::startDetached(program, {kGnomeLocationPage});
}

} // namespace tolvane
