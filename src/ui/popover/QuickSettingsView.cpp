/*
 * Shows a small column of command rows under a title and runs the one that is picked. The
 * constructor builds the buttons up front; after that, refresh computes the entries that apply
 * now, hides the buttons without one and restyles the rest. Direction changes in the view model
 * and changes of the environment both lead to refresh. A click goes to choose, which looks the
 * command up in the entries last computed, runs it with the hooks and then dismisses the menu if
 * the entry asks for that.
 */
#include "ui/popover/QuickSettingsView.h"

#include "diagnostics/FeedbackDelivery.h"
#include "engine/CommuteViewModel.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Painting.h"
#include "ui/kit/Palette.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/QuickSettingsActions.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace tolvane {

namespace M = QuickSettingsMetrics;

namespace {

// One command: its symbol in a fixed frame and its label, the whole row clickable. Hover and
// keyboard focus show a faint rounded fill.
class ItemButton : public QAbstractButton {
public:
    explicit ItemButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setCursor(Qt::PointingHandCursor);
    }

    // Text and accessible name are taken from the style, and the parent layout is told to measure
    // again because the size hint is computed from the style. An equal style skips this work.
    void setStyle(const GlyphLabel::Style &style, const QColor &highlight)
    {
        m_highlight = highlight;
        if (style == m_style)
            return;
        m_style = style;
        setText(style.text);
        setAccessibleName(style.text);
        updateGeometry();
        update();
    }
    const GlyphLabel::Style &labelStyle() const { return m_style; }

    QSize sizeHint() const override
    {
        const QSizeF size = GlyphLabel::measure(m_style);
        // Rounded up, so a fractional measurement such as 120.3 by 24.5 becomes 121 by 25 and the
        // label is not cut off.
        return {int(std::ceil(size.width())), int(std::ceil(size.height()))};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus() || isDown())
            painter.fillPath(Painting::continuousRoundedRect(QRectF(rect()), M::cornerRadius), m_highlight);
        GlyphLabel::paint(painter, QRectF(rect()), m_style);
    }

    void keyPressEvent(QKeyEvent *event) override
    {
        // Return and Enter click here because the base class by default leaves them alone and
        // clicks on Space, which still reaches it through the default branch. Down and Up walk the
        // focus chain like Tab and Shift+Tab.
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            click();
            return;
        case Qt::Key_Down:
            focusNextPrevChild(true);
            return;
        case Qt::Key_Up:
            focusNextPrevChild(false);
            return;
        default:
            QAbstractButton::keyPressEvent(event);
        }
    }

private:
    GlyphLabel::Style m_style;
    QColor m_highlight;
};

// The platform's thin divider, at half strength.
class Divider : public QWidget {
public:
    explicit Divider(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The scheme is read at paint time, so the divider needs no restyling from refresh; a
        // repaint is enough.
        const QColor color = Palette::separator().resolved(ViewEnvironment::of(this)->colorScheme());
        painter.fillRect(rect(), AdaptiveColor::withAlpha(color, M::separatorOpacity));
    }
};

} // namespace

QuickSettingsView::QuickSettingsView(CommuteViewModel &viewModel, QuickSettingsHooks hooks, QWidget *parent)
    : EnvironmentWidget(parent), m_viewModel(viewModel), m_hooks(std::move(hooks)), m_title(new GlyphLabel)
{
    setFixedWidth(int(M::width));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    const int padding = int(M::padding);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(int(M::spacing));
    column->addWidget(m_title, 0, Qt::AlignLeft);

    // Every command has its place; the ones absent for the moment are hidden.
    const QList<QuickSettingsEntry> all =
        presentQuickSettings(CommuteDirection::toWork, CommuteDirection::toHome);
    // Buttons are created only here, in display order, and refresh goes through m_buttons. A
    // command missing from this list would therefore have no row, even if a later presentation
    // contained it.
    for (const QuickSettingsEntry &entry : all) {
        if (entry.separatorBefore)
            column->addWidget(new Divider);
        auto *button = new ItemButton;
        column->addWidget(button);
        m_buttons.insert(entry.item, button);
        // The lambda needs its own copy: entry refers into a list that is gone once the
        // constructor returns, while the button can be clicked long after.
        const QuickSettingsItem item = entry.item;
        connect(button, &QAbstractButton::clicked, this, [this, item] { choose(item); });
    }

    connect(&m_viewModel, &CommuteViewModel::directionChanged, this, &QuickSettingsView::refresh);
    connect(&m_viewModel, &CommuteViewModel::directionOverrideChanged, this, &QuickSettingsView::refresh);
    connect(&m_viewModel, &CommuteViewModel::pendingDirectionChanged, this, &QuickSettingsView::refresh);
    // The connections only report later changes, so the first styling and the first m_entries come
    // from this call.
    refresh();
}

void QuickSettingsView::environmentChanged()
{
    refresh();
}

void QuickSettingsView::refresh()
{
    const ColorScheme scheme = environment()->colorScheme();
    GlyphLabel::Style title;
    title.text = M::title;
    title.font = Typeface::font(M::titlePoints, QFont::DemiBold);
    title.textColor = Palette::primaryLabel().resolved(scheme);
    title.padding = QMarginsF(0, 0, 0, M::titleBottomPadding);
    m_title->setStyle(title);
    m_title->setAccessibleName(M::title);

    // This replaces the list that choose searches, so what is shown and what can be run stay the
    // same set.
    m_entries = presentQuickSettings(shownDirection(m_viewModel), m_viewModel.directionOverride(),
                                     FeedbackDelivery::isAvailable());
    for (auto it = m_buttons.cbegin(); it != m_buttons.cend(); ++it) {
        // The cast holds because the constructor puts nothing but ItemButton objects into
        // m_buttons. Another kind of button there would break it.
        auto *button = static_cast<ItemButton *>(it.value());
        const auto entry = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                        [&](const QuickSettingsEntry &e) { return e.item == it.key(); });
        button->setVisible(entry != m_entries.cend());
        if (entry == m_entries.cend())
            continue;
        GlyphLabel::Style style;
        style.symbol = entry->symbol;
        style.symbolPoints = M::symbolPoints;
        style.symbolColor = entry->tint.resolved(scheme);
        style.symbolFrame = M::symbolFrame;
        style.text = entry->label;
        style.font = Typeface::font(M::labelPoints, entry->subtle ? QFont::Normal : QFont::Medium);
        style.textColor =
            (entry->subtle ? Palette::secondaryLabel() : Palette::primaryLabel()).resolved(scheme);
        style.spacing = M::labelSpacing;
        style.padding = QMarginsF(M::rowHorizontalPadding, M::rowVerticalPadding, M::rowHorizontalPadding,
                                  M::rowVerticalPadding);
        button->setStyle(style, Palette::quaternaryLabel().resolved(scheme));
    }
}

void QuickSettingsView::choose(QuickSettingsItem item)
{
    // A command that is not on show at the moment is ignored, also when choose is called from
    // outside rather than by a click.
    const auto entry = std::find_if(m_entries.cbegin(), m_entries.cend(),
                                    [&](const QuickSettingsEntry &e) { return e.item == item; });
    if (entry == m_entries.cend())
        return;
    // Read before the command runs. A command that changes the direction makes refresh replace
    // m_entries, and the iterator would then point into the old list.
    const bool dismisses = entry->dismisses;
    // Defaults are filled into a copy, so m_hooks keeps its empty slots and the environment is
    // looked up afresh on the next call.
    QuickSettingsHooks hooks = m_hooks;
    ViewEnvironment *environment = this->environment();
    if (!hooks.openPreferencesWindow)
        hooks.openPreferencesWindow = [environment] { environment->openPreferencesWindow(); };
    if (!hooks.openFeedbackWindow)
        hooks.openFeedbackWindow = [environment] { environment->openFeedbackWindow(); };
    runQuickSettingsItem(item, m_viewModel, hooks);
    if (dismisses)
        dismiss();
}

void QuickSettingsView::dismiss()
{
    // Listeners hear of the dismissal first, whatever window the view is in. The popup is closed
    // afterwards, and only if the view sits inside one: window() returns the view itself when it
    // is top-level, and an ordinary host window stays open.
    emit dismissRequested();
    QWidget *host = window();
    if (host != this && host->windowType() == Qt::Popup)
        host->close();
}

} // namespace tolvane
