/*
 * Builds the frame of one onboarding step from a StepSpec: a header with the step number, a
 * progress bar, a scrolling content area and the action buttons beneath it. The page is put
 * together once in its constructor, so a change of step, error or busy state needs a new page.
 * Widgets in the spec pass to the page through its layouts and can serve only one page. The
 * progress bar draws a fixed fraction when it has a value; without one it moves a segment along in
 * a loop, or holds it still under reduced motion.
 */
#include "screens/onboarding/step_page.h"

#include "l10n/l10n.h"
#include "screens/auth/form_parts.h"
#include "toolkit/icons.h"
#include "toolkit/motion.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

namespace {

// Shared by the header, progress bar, content and actions, so that their edges line up.
constexpr int bandWidth = 440;

// The icon (34) in a circle of radius 34, primary on primary at 15 %.
class StepBadge : public QWidget {
public:
    explicit StepBadge(QString icon) : _icon(std::move(icon)) { setFixedSize(68, 68); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = theme.color(ColorRole::primary);
        tint.setAlphaF(0.15);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(rect());
        // The offset of 17 centres the icon: (68 - 34) / 2.
        toolkit::paintIcon(painter, QRectF(17, 17, 34, 34), _icon, theme.color(ColorRole::primary));
    }

private:
    QString _icon;
};

// A fixed 48-wide slot holding a button or nothing.
QWidget *slot(QWidget *content) {
    auto *box = new QWidget;
    // The width holds even when content is null. With a button on one side only, the step text
    // between the two slots still sits in the centre.
    box->setFixedWidth(48);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    if (content)
        layout->addWidget(content, 0, Qt::AlignCenter);
    return box;
}

QWidget *band(QWidget *child) { return new PageBody(child, bandWidth); }

} // namespace

// The presence of a value decides the mode for the life of the bar: with one, no animation is
// created.
StepProgress::StepProgress(std::optional<qreal> value, QWidget *parent) : QWidget(parent), _value(value) {
    setFixedHeight(5);
    setAccessibleName(QStringLiteral("progress"));
    if (_value)
        return;
    if (toolkit::motion::reduced()) {
        // A still segment in the middle, so that the bar does not look empty.
        _phase = 0.5;
        return;
    }
    // Owned by the bar, so it ends with it.
    _run = new QVariantAnimation(this);
    _run->setStartValue(0.0);
    _run->setEndValue(1.0);
    _run->setDuration(1400);
    // A count of -1 repeats until the animation is stopped.
    _run->setLoopCount(-1);
    connect(_run, &QVariantAnimation::valueChanged, this, [this](const QVariant &phase) {
        _phase = phase.toReal();
        // _phase is a plain member, so the repaint has to be asked for.
        update();
    });
    _run->start();
}

void StepProgress::paintEvent(QPaintEvent *) {
    const Theme &theme = Theme::current();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), radius, radius);
    painter.fillPath(track, theme.color(ColorRole::surfaceContainerHighest));
    QRectF filled;
    if (_value) {
        // Clamped so that a value outside 0 to 1 cannot draw past the track. At 400 wide, a value
        // of 0.5 fills 200.
        filled = QRectF(0, 0, width() * std::clamp(*_value, 0.0, 1.0), height());
    } else {
        const qreal segment = width() * 0.3;
        // The segment enters from beyond the left edge and leaves past the right. At 400 wide it
        // measures 120: phase 0 puts it at -120, out of sight, phase 0.5 at 140, exactly in the
        // middle, and phase 1 at 400, out of sight again. The intersection trims it to the track,
        // so its rounded ends stay inside.
        filled = QRectF(-segment + (width() + segment) * _phase, 0, segment, height()).intersected(QRectF(rect()));
    }
    QPainterPath bar;
    bar.addRoundedRect(filled, radius, radius);
    painter.fillPath(bar, theme.color(ColorRole::primary));
}

StepPage::StepPage(StepSpec spec, QWidget *parent) : QWidget(parent), _number(spec.number), _reveal(spec.reveal) {
    QWidget *back = nullptr;
    // Without a handler no arrow is made, and the left slot stays empty.
    if (spec.onBack) {
        QToolButton *button = makeBackArrow(l10n::trLang(spec.language, QStringLiteral("back")));
        button->setObjectName(QStringLiteral("step-back"));
        connect(button, &QToolButton::clicked, this, spec.onBack);
        back = button;
    }
    auto *stepText = plainTextLabel(
        l10n::trLang(spec.language, QStringLiteral("onb_step"),
                 {{QStringLiteral("n"), QString::number(spec.number)}, {QStringLiteral("total"), QString::number(spec.total)}}),
        TextStyle::titleMedium, ColorRole::primary);
    stepText->setObjectName(QStringLiteral("step-text"));
    // Changes a copy of the label's font and sets it back, so the size and family of the text
    // style are kept.
    QFont stepFont = stepText->font();
    stepFont.setWeight(QFont::DemiBold);
    stepText->setFont(stepFont);
    stepText->setAlignment(Qt::AlignCenter);
    auto *header = new QWidget;
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 4, 0, 4);
    headerLayout->addWidget(slot(back));
    headerLayout->addWidget(stepText, 1);
    headerLayout->addWidget(slot(spec.trailing));

    // A busy page passes no value, which makes the bar run. Otherwise step 2 of 4 gives 0.5, and
    // an empty list gives 0 / 1 = 0 instead of a division by zero.
    const std::optional<qreal> fraction =
        spec.busy ? std::nullopt : std::optional<qreal>(qreal(spec.number) / std::max(1, spec.total));
    _progress = new StepProgress(fraction);
    _progress->setObjectName(QStringLiteral("step-progress"));
    auto *progressBox = new QWidget;
    auto *progressLayout = new QVBoxLayout(progressBox);
    progressLayout->setContentsMargins(16, 0, 16, 0);
    progressLayout->addWidget(_progress);

    auto *content = new QWidget;
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(24, 24, 24, 16);
    contentLayout->setSpacing(12);
    contentLayout->addWidget(new StepBadge(spec.icon), 0, Qt::AlignHCenter);
    auto *title = plainTextLabel(spec.title, TextStyle::titleLarge, ColorRole::onSurface);
    title->setObjectName(QStringLiteral("step-title"));
    title->setAlignment(Qt::AlignHCenter);
    contentLayout->addWidget(title);
    auto *lead = plainTextLabel(spec.lead, TextStyle::bodyMedium, ColorRole::onSurfaceVariant);
    lead->setAlignment(Qt::AlignHCenter);
    contentLayout->addWidget(lead);
    // Shown in list order, so whatever a step appends last, such as its error line, comes at the
    // bottom.
    for (QWidget *view : spec.body)
        contentLayout->addWidget(view);
    // Takes up spare height, so short content stays at the top instead of spreading out.
    contentLayout->addStretch(1);

    _scroll = new CentredScroll(content, bandWidth);
    _scroll->setObjectName(QStringLiteral("step-scroll"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(band(header));
    layout->addWidget(band(progressBox));
    // The stretch gives the scroll area all the height left over. The actions are added outside it
    // and so stay in view however long the content is.
    layout->addWidget(_scroll, 1);
    // An empty list adds no strip at all; otherwise its margins and the layout spacing would leave
    // a blank band at the bottom.
    if (!spec.actions.isEmpty()) {
        auto *actions = new QWidget;
        actions->setObjectName(QStringLiteral("step-actions"));
        auto *actionsLayout = new QVBoxLayout(actions);
        actionsLayout->setContentsMargins(24, 4, 24, 16);
        actionsLayout->setSpacing(8);
        for (QWidget *action : spec.actions)
            actionsLayout->addWidget(action);
        layout->addWidget(band(actions));
    }
}

// Picks a light tone for dark themes and a dark one for light themes, so the icon stands out on
// either.
QColor stepWarningColor(const Theme &theme) { return theme.dark() ? QColor(0xF0, 0xB3, 0x5A) : QColor(0x8F, 0x54, 0x00); }

StepNote::StepNote(const QString &text, QWidget *parent) : QWidget(parent) {
    const Theme &theme = Theme::current();
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(10);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("step-note-icon"));
    // The colour is fixed in the pixmap here, so a note made under one theme keeps that tint until
    // it is built again.
    icon->setPixmap(toolkit::icon(QStringLiteral("info_outline"), stepWarningColor(theme), 20).pixmap(20, 20));
    icon->setFixedSize(20, 20);
    // Top alignment keeps the icon beside the first line when the text wraps.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(plainTextLabel(text, TextStyle::bodyMedium, ColorRole::onSurface), 1);
}
