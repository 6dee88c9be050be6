/*
 * Stacks a header, a painted group of rows and a footer in one column. The addRow overloads wrap
 * their widgets in a SettingsRow made as a child of the group, and appendRow then puts it in the
 * group's layout. When painting, the group finds its rows again among its own children, so a row
 * shown or hidden later needs no bookkeeping here. The group looks its colours up in the
 * surrounding ViewEnvironment at paint time and repaints when that changes.
 */
#include "ui/forms/SettingsSection.h"

#include "ui/forms/FormLabel.h"
#include "ui/forms/SettingsStyle.h"
#include "ui/kit/ColumnsOrStackLayout.h"
#include "ui/kit/FormPalette.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SectionHeader.h"
#include "ui/kit/ViewEnvironment.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane {

namespace {
namespace look {
constexpr int rowHorizontalPadding = 12;
constexpr int rowVerticalPadding = 7;
// With 7 pixels of padding above and below, a row at this height leaves 22 for its widgets; taller
// ones make the row grow.
constexpr int rowMinimumHeight = 36;
constexpr int labelContentGap = 16;
constexpr int headerGap = 6;
constexpr int footerGap = 6;
constexpr int footerInset = 2;
constexpr int footerExtraLineSpacing = 2;
constexpr double groupRadius = 8;
} // namespace look

// The rounded group behind a section's rows; hairlines between the rows that are shown.
class SectionGroup : public QWidget {
public:
    explicit SectionGroup(QWidget *parent) : QWidget(parent) { followEnvironment(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme scheme = ViewEnvironment::of(this)->colorScheme();
        const QColor fill = formGroupFill(scheme);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A 1-pixel pen is centred on its path, so the path is pulled in by half a pixel to keep
        // the outline whole inside the widget: at 200 wide it runs from 0.5 to 199.5 and covers
        // pixels 0 to 199.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(Palette::separator().resolved(scheme), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(bounds, look::groupRadius, look::groupRadius);

        // Without antialiasing the lines at whole coordinates fill one row of pixels instead of
        // blurring over two.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Palette::separator().resolved(scheme), 1));
        const QWidget *previous = nullptr;
        for (QObject *child : children()) {
            auto *row = qobject_cast<SettingsRow *>(child);
            // isHidden tells whether the row itself was hidden, whatever its ancestors are, and
            // the header and footer can't turn up here because they are children of the section.
            if (!row || row->isHidden())
                continue;
            // A line belongs to the top of a row that has a shown row before it. With three rows
            // of which the first is hidden, only the third gets one.
            if (previous) {
                const int y = row->geometry().top();
                painter.drawLine(look::rowHorizontalPadding, y, width() - look::rowHorizontalPadding, y);
            }
            previous = row;
        }
    }

    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::ParentChange)
            followEnvironment();
        QWidget::changeEvent(event);
    }

    void showEvent(QShowEvent *event) override
    {
        followEnvironment();
        QWidget::showEvent(event);
    }

    bool event(QEvent *event) override
    {
        // A row shown or hidden moves the hairlines.
        if (event->type() == QEvent::LayoutRequest)
            update();
        return QWidget::event(event);
    }

private:
    void followEnvironment()
    {
        // Runs on construction, on every show and on a new parent; without dropping the old
        // connection each run would add another, and a former environment would go on triggering
        // repaints.
        disconnect(m_connection);
        m_connection = connect(ViewEnvironment::of(this), &ViewEnvironment::changed, this,
                               qOverload<>(&QWidget::update));
    }

    QMetaObject::Connection m_connection;
};

QString footerMarkup(const QString &footer)
{
    // The footer is plain text going into a rich text label, so its special characters are
    // escaped. It is filled in last, which keeps a "%1" inside the footer from being taken for a
    // placeholder.
    return QStringLiteral("<div style=\"line-height:%1px; -qt-line-height-type:line-distance\">%2</div>")
        .arg(look::footerExtraLineSpacing)
        .arg(footer.toHtmlEscaped());
}

} // namespace

SettingsRow::SettingsRow(QWidget *label, QWidget *content, QWidget *parent)
    : QWidget(parent), m_label(label), m_content(content)
{
    // Label and content side by side; when large text leaves them no room on one line, the content
    // goes under the label instead of widening the pane past its window.
    auto *line = new ColumnsOrStackLayout(look::labelContentGap, look::rowVerticalPadding, this);
    line->setContentsMargins(look::rowHorizontalPadding, look::rowVerticalPadding, look::rowHorizontalPadding,
                             look::rowVerticalPadding);
    if (m_label) {
        line->addAlignedWidget(m_label, Qt::AlignLeft | Qt::AlignVCenter);
        if (m_content)
            line->addAlignedWidget(m_content, Qt::AlignRight | Qt::AlignVCenter);
    } else if (m_content) {
        line->addWidget(m_content);
    }
    setMinimumHeight(look::rowMinimumHeight);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

SettingsSection::SettingsSection(const QString &title, const std::optional<QString> &footer, QWidget *parent)
    : QWidget(parent), m_title(title)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new SectionHeader(title, this);
    m_header->setContentsMargins(look::footerInset, 0, 0, 0);
    column->addWidget(m_header);
    column->addSpacing(look::headerGap);

    m_group = new SectionGroup(this);
    m_rows = new QVBoxLayout(m_group);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addWidget(m_group);

    m_footerLabel = new FormLabel(QString(), Palette::secondaryLabel(), this);
    m_footerLabel->setObjectName(QStringLiteral("sectionFooter"));
    m_footerLabel->setTextFormat(Qt::RichText);
    m_footerLabel->setWordWrap(true);
    m_footerLabel->setFont(SettingsStyle::footerFont());
    // The gap above the footer is part of the label, unlike the header's separate spacer, so it
    // disappears together with a hidden footer.
    m_footerLabel->setContentsMargins(look::footerInset, look::footerGap, look::footerInset, 0);
    m_footerLabel->setTextInteractionFlags(Qt::NoTextInteraction);
    // Minimum makes the size hint the least height, so a tight column can't squeeze the wrapped
    // lines.
    m_footerLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(m_footerLabel);

    setAccessibleName(title);
    // As high as its rows and footer at its width (a row may put its content under its label).
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFooter(footer);
}

SettingsRow *SettingsSection::addRow(const QString &label, QWidget *content)
{
    auto *text = new FormLabel(label);
    if (content) {
        // A name the caller has already given to the content wins over the row's label.
        if (content->accessibleName().isEmpty())
            content->setAccessibleName(label);
        text->setBuddy(content);
    }
    // The label is a widget by now, so this picks the overload below and does not recurse.
    return addRow(text, content);
}

SettingsRow *SettingsSection::addRow(QWidget *label, QWidget *content)
{
    return appendRow(new SettingsRow(label, content, m_group));
}

SettingsRow *SettingsSection::addRow(QWidget *wholeRow)
{
    return appendRow(new SettingsRow(nullptr, wholeRow, m_group));
}

SettingsRow *SettingsSection::appendRow(SettingsRow *row)
{
    // Rows are only ever appended, which keeps the order of the group's children equal to the
    // order on screen. The hairlines rely on that; inserting a row in the middle would put them in
    // the wrong places.
    m_rows->addWidget(row);
    return row;
}

void SettingsSection::setFooter(const std::optional<QString> &footer)
{
    m_footer = footer;
    m_footerLabel->setText(footer ? footerMarkup(*footer) : QString());
    // Screen readers get the plain text, not the markup the label displays.
    m_footerLabel->setAccessibleName(footer.value_or(QString()));
    // The presence of a value decides, not its length.
    m_footerLabel->setVisible(footer.has_value());
}

} // namespace tolvane
