#include "widget/CommuteWidgetView.h"

#include "widget/CommuteWidget.h"
#include "widget/CommuteWidgetContentView.h"

#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr auto kFamilyProperty = "tolvaneWidgetFamily";
constexpr auto kNotConfiguredIcon = "mappin.and.ellipse";
constexpr auto kNotConfiguredTitle = "Open Tolvane";
constexpr auto kNotConfiguredMessage = "Set your addresses to start tracking the commute.";

} // namespace

CommuteWidgetContent presentCommuteWidget(const CommuteEntry &entry,
                                          std::optional<WidgetFamily> familyOverride,
                                          WidgetFamily environmentFamily)
{
    const WidgetFamily family = familyOverride.value_or(environmentFamily);
    const CommuteWidgetState &state = entry.state;
    if (const auto *awaiting = state.as<CommuteWidgetState::AwaitingFirstSample>())
        return {CommuteWidgetContent::Body{awaiting->record, false, true}, family};
    if (const auto *live = state.as<CommuteWidgetState::Live>())
        return {CommuteWidgetContent::Body{live->record, live->isStale, false}, family};
    if (const auto *offWindow = state.as<CommuteWidgetState::OffWindow>())
        return {CommuteWidgetContent::OffWindow{offWindow->next, offWindow->last, entry.date}, family};
    return {CommuteWidgetContent::Message{QString::fromLatin1(kNotConfiguredIcon),
                                          QString::fromLatin1(kNotConfiguredTitle),
                                          QString::fromLatin1(kNotConfiguredMessage)},
            family};
}

CommuteWidgetView::CommuteWidgetView(CommuteEntry entry, std::optional<WidgetFamily> familyOverride,
                                     QWidget *parent)
    : QWidget(parent), m_entry(std::move(entry)), m_familyOverride(familyOverride)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    refresh();
}

void CommuteWidgetView::setEntry(CommuteEntry entry)
{
    m_entry = std::move(entry);
    refresh();
}

WidgetFamily CommuteWidgetView::environmentFamily() const
{
    for (const QWidget *widget = this; widget; widget = widget->parentWidget()) {
        const QVariant family = widget->property(kFamilyProperty);
        if (family.isValid())
            return WidgetFamily(family.toInt());
    }
    return WidgetFamily::systemMedium;
}

void CommuteWidgetView::setEnvironmentFamily(QWidget *host, WidgetFamily family)
{
    host->setProperty(kFamilyProperty, int(family));
}

QUrl CommuteWidgetView::widgetUrl() const
{
    return CommuteWidget::widgetUrl(m_entry.state);
}

void CommuteWidgetView::refresh()
{
    m_content = presentCommuteWidget(m_entry, m_familyOverride, environmentFamily());
    // Views are rebuilt per entry, as the entries are values with nothing carried over.
    QWidget *view = makeCommuteWidgetContentView(m_content, this);
    if (m_contentView) {
        layout()->replaceWidget(m_contentView, view);
        delete m_contentView;
    } else {
        layout()->addWidget(view);
    }
    m_contentView = view;
    // The host handles clicks and drags on the whole widget.
    m_contentView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_parts.reset();
    emit contentChanged();
}

QList<AccessiblePart> CommuteWidgetView::accessibleParts() const
{
    // The content fills the view; a content view just made has not been laid out yet.
    const QSize size = this->size();
    if (!m_parts || m_parts->first != size)
        m_parts.emplace(size, describeCommuteWidgetContent(m_content, QSizeF(size)));
    return m_parts->second;
}

} // namespace tolvane
