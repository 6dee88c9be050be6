/*
 * Lays out the top of the popover in two groups: direction, status and drive time on one side, the
 * arrive-by caption and time on the other. setContent() stores the raw values and
 * environmentChanged() reports new surroundings; both go through refresh(), which builds a model
 * with presentPopoverHeader and leaves if it equals the last one. Otherwise the widgets take their
 * texts, fonts and colours from the model, optional parts are shown or hidden, and the layouts are
 * told to measure afresh. The widgets are created once and reused for each new model.
 */
#include "ui/popover/PopoverHeader.h"

#include "ui/kit/ActivityIndicator.h"
#include "ui/kit/ColumnsOrStackLayout.h"
#include "ui/kit/GlyphLabel.h"
#include "ui/kit/Typeface.h"
#include "ui/kit/ViewEnvironment.h"
#include "ui/popover/HeroTimeView.h"

#include <QBoxLayout>

namespace tolvane {

namespace M = PopoverHeaderMetrics;

namespace {
// The desktop's mini spinner, drawn at 60 %.
constexpr double kMiniIndicatorPoints = 10;
constexpr double kMiniIndicatorScale = 0.6;

// A nested layout keeps its measured size until it is told otherwise; parts that appear,
// disappear or change size inside it must not leave the header measuring the old content.
void invalidateNested(QLayout *layout)
{
    // layout() is null for an item that holds a widget, so the walk follows layouts nested
    // directly in one another and stops at widgets. Inner layouts drop their cached sizes before
    // the outer ones do.
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout *nested = layout->itemAt(i)->layout())
            invalidateNested(nested);
    }
    layout->invalidate();
}
} // namespace

// The parts start without a parent and get one through the layouts. The nested layouts without a
// widget of their own likewise pass to the layout they are added to.
PopoverHeader::PopoverHeader(QWidget *parent)
    : EnvironmentWidget(parent), m_direction(new GlyphLabel), m_switching(new QWidget),
      m_switchingIndicator(new ActivityIndicator(kMiniIndicatorPoints, kMiniIndicatorScale)),
      m_switchingText(new GlyphLabel), m_statusRow(new QWidget), m_statusTitle(new GlyphLabel),
      m_statusSubtitle(new GlyphLabel), m_hero(new HeroTimeView), m_caption(new GlyphLabel),
      m_arriveBy(new GlyphLabel)
{
    // As high as its content at its width: large text may stack the columns.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    // The indicator and its text sit in a widget of their own, so one setVisible() in refresh()
    // shows or hides both.
    auto *switching = new QHBoxLayout(m_switching);
    switching->setContentsMargins(0, 0, 0, 0);
    switching->setSpacing(int(M::switchingSpacing));
    switching->addWidget(m_switchingIndicator, 0, Qt::AlignVCenter);
    switching->addWidget(m_switchingText, 0, Qt::AlignVCenter);

    auto *directionRow = new QHBoxLayout;
    directionRow->setSpacing(int(M::directionSpacing));
    directionRow->addWidget(m_direction, 0, Qt::AlignVCenter);
    directionRow->addWidget(m_switching, 0, Qt::AlignVCenter);
    // Takes the spare width, so that the direction and the switching note stay together at the
    // left.
    directionRow->addStretch(1);

    // Title and subtitle share a widget for the same reason as the switching parts: the whole
    // status can go at once, while the subtitle can still be hidden alone.
    auto *statusRow = new QVBoxLayout(m_statusRow);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(int(M::statusSpacing));
    statusRow->addWidget(m_statusTitle, 0, Qt::AlignLeft);
    statusRow->addWidget(m_statusSubtitle, 0, Qt::AlignLeft);

    auto *left = new QVBoxLayout;
    left->setSpacing(int(M::columnSpacing));
    left->addLayout(directionRow);
    left->addWidget(m_statusRow, 0, Qt::AlignLeft);
    left->addWidget(m_hero, 0, Qt::AlignLeft);

    auto *right = new QVBoxLayout;
    right->setSpacing(int(M::columnSpacing));
    right->setContentsMargins(0, int(M::rightColumnTopPadding), 0, 0);
    right->addWidget(m_caption, 0, Qt::AlignRight);
    right->addWidget(m_arriveBy, 0, Qt::AlignRight);
    // Takes the spare height, so that the caption and the time stay at the top when the other
    // column is taller.
    right->addStretch(1);

    // With large text the arrive-by column goes below the drive time instead of cutting either.
    auto *row = new ColumnsOrStackLayout(int(M::columnGap), int(M::columnSpacing), this);
    row->addLayout(left);
    row->addLayout(right);
    // The same for this column: its parts keep to the top when it gets more height than it needs.
    left->addStretch(1);

    // Has to come last: refresh() sets up every part and walks layout(), which exists only once
    // the outer row has been built.
    refresh();
}

void PopoverHeader::setContent(CommuteDirection direction, bool isSwitching, const Status &status,
                               TrafficMood mood)
{
    m_directionValue = direction;
    m_isSwitching = isSwitching;
    m_status = status;
    m_mood = mood;
    refresh();
}

void PopoverHeader::environmentChanged()
{
    refresh();
}

void PopoverHeader::refresh()
{
    PopoverHeaderModel model = presentPopoverHeader(m_directionValue, m_isSwitching, m_status, m_mood,
                                                    environment()->colorScheme(), environment()->fontScale());
    // An equal model means that the widgets already show the right content, so the new measuring
    // at the end is skipped as well.
    if (model == m_model)
        return;
    // Stored before the widgets are touched, since everything below reads m_model and the local
    // model has been moved from.
    m_model = std::move(model);

    GlyphLabel::Style direction;
    direction.symbol = m_model.directionSymbol;
    direction.symbolPoints = M::directionSymbolPoints;
    direction.symbolWeight = QFont::DemiBold;
    direction.symbolColor = m_model.directionSymbolColor;
    direction.text = m_model.directionText;
    direction.font =
        Typeface::tracked(Typeface::font(m_model.directionTextPoints, QFont::DemiBold), M::tracking);
    direction.textColor = m_model.directionTextColor;
    direction.spacing = M::directionSpacing;
    m_direction->setStyle(direction);
    m_direction->setAccessibleName(m_model.directionText);

    GlyphLabel::Style switching;
    switching.text = m_model.switchingText;
    // The size is the plain constant, unlike the direction text above, whose size comes from the
    // model.
    switching.font = Typeface::font(M::switchingPoints);
    switching.textColor = m_model.switchingColor;
    m_switchingText->setStyle(switching);
    m_switchingIndicator->setColor(m_model.switchingColor);
    // Text and colours are set even while this part is hidden, so it is up to date whenever it
    // appears.
    m_switching->setVisible(m_model.showsSwitching);

    m_statusRow->setVisible(m_model.statusRow.has_value());
    // Without a status the labels keep their previous content, which the hidden row keeps out of
    // sight.
    if (m_model.statusRow) {
        const HeaderStatusRow &row = *m_model.statusRow;
        GlyphLabel::Style title;
        title.symbol = row.symbol;
        title.symbolPoints = M::statusSymbolPoints;
        title.symbolColor = row.symbolColor;
        title.text = row.title;
        title.font = Typeface::font(M::statusTitlePoints, QFont::Medium);
        title.textColor = row.titleColor;
        title.spacing = M::statusRowSpacing;
        // A title that may wrap makes the row's height depend on its width, which the
        // height-for-width policy set in the constructor allows for.
        title.wraps = true;
        m_statusTitle->setStyle(title);
        m_statusTitle->setAccessibleName(row.title);
        // No subtitle means no line at all, not an empty one.
        m_statusSubtitle->setVisible(row.subtitle.has_value());
        GlyphLabel::Style subtitle;
        // The label is reused, so a missing subtitle also clears the text and the accessible name
        // left by an earlier status.
        subtitle.text = row.subtitle.value_or(QString());
        subtitle.font = Typeface::font(row.subtitlePoints);
        subtitle.textColor = row.subtitleColor;
        subtitle.wraps = true;
        m_statusSubtitle->setStyle(subtitle);
        m_statusSubtitle->setAccessibleName(subtitle.text);
    }
    m_hero->setVisible(m_model.hero.has_value());
    // As with the status, the view keeps its last value while it is hidden.
    if (m_model.hero) {
        m_hero->setHero(*m_model.hero);
        // Value and unit are separate texts, joined here with a space for screen readers: "25" and
        // "min" become "25 min".
        m_hero->setAccessibleName(m_model.hero->text.value + u' ' + m_model.hero->text.unit);
    }

    // The arrive-by caption and time are not optional: refresh() sets their texts each time and
    // never hides them.
    GlyphLabel::Style caption;
    caption.text = m_model.arriveByCaption;
    caption.font =
        Typeface::tracked(Typeface::font(m_model.arriveByCaptionPoints, QFont::DemiBold), M::tracking);
    caption.textColor = m_model.arriveByCaptionColor;
    m_caption->setStyle(caption);
    m_caption->setAccessibleName(m_model.arriveByCaption);

    GlyphLabel::Style arriveBy;
    arriveBy.text = m_model.arriveByText;
    arriveBy.font = Typeface::font(m_model.arriveByPoints, QFont::DemiBold);
    arriveBy.textColor = m_model.arriveByColor;
    m_arriveBy->setStyle(arriveBy);
    m_arriveBy->setAccessibleName(m_model.arriveByText);
    // Has to follow all the style and visibility changes above, so that the next measure sees the
    // final content. updateGeometry() then tells the parent's layout that the header's own size
    // may have changed.
    invalidateNested(layout());
    updateGeometry();
}

} // namespace tolvane
