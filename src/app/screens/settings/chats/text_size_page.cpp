/*
 * Shows a slider whose positions are indexes into `textScales` and ties it to the preview and to
 * the device settings. A change of position runs follow(), which puts the new scale into `_scale`
 * and from there into the label, the slider's description and the preview. store() writes whatever
 * `_scale` holds, so follow() has to run before it.
 */
#include "screens/settings/chats/text_size_page.h"

#include "l10n/l10n.h"
#include "screens/settings/chats/chat_preview.h"
#include "screens/settings/chats/text_size_label.h"
#include "state/app_state.h"
#include "state/device_settings.h"
#include "toolkit/accessibility.h"
#include "toolkit/theme.h"
#include "widgets/settings_parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace {

// A letter "A" of a fixed pixel size, whatever the system's text scaling; hidden from accessibility.
QLabel *sizeLetter(int pixelSize) {
    auto *label = new QLabel(QStringLiteral("A"));
    QFont font = toolkit::Theme::current().font(toolkit::TextStyle::bodyLarge);
    font.setPixelSize(pixelSize);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, toolkit::Theme::current().color(toolkit::ColorRole::onSurfaceVariant));
    label->setPalette(palette);
    toolkit::hideFromAccessibility(label);
    return label;
}

} // namespace

TextSizePage::TextSizePage(AppState &state, QWidget *parent)
    : SettingsPage(l10n::trLang(state.locale(), QStringLiteral("text_size")), {}, {}, parent), _state(state),
      _scale(state.device().textScale()) {
    setObjectName(QStringLiteral("text-size-page"));
    const QString language = state.locale();
    _preview = new ChatPreview(state, _scale);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("text-size"));
    _slider->setRange(0, int(textScales.size()) - 1);
    _slider->setPageStep(1);
    _slider->setTickPosition(QSlider::TicksBelow);
    // Set before the signals are connected, so opening the page stores nothing. A stored scale
    // missing from the list puts the slider at 1.0, while `_scale` keeps the stored value until
    // the slider moves.
    _slider->setValue(textScaleIndex(_scale));
    _slider->setAccessibleName(l10n::trLang(language, QStringLiteral("text_size")));
    _slider->setAccessibleDescription(textSizeLabel(language, _scale));
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    line->addWidget(sizeLetter(14));
    line->addWidget(_slider, 1);
    line->addWidget(sizeLetter(24));
    _block = new SettingsBlock(QStringLiteral("format_size"), l10n::trLang(language, QStringLiteral("text_size")),
                               textSizeLabel(language, _scale), row);
    connect(_slider, &QSlider::valueChanged, this, [this](int position) {
        follow(position);
        // sliderReleased does not follow a key press, so a change made with the handle up has to
        // be stored here.
        if (!_slider->isSliderDown())
            store();
    });
    connect(_slider, &QSlider::sliderReleased, this, &TextSizePage::store);
    setChildren({_preview, new SettingsCard({_block}),
                 new SettingsNote(l10n::trLang(language, QStringLiteral("text_size_note")))});
}

void TextSizePage::follow(int position) {
    // Qt keeps the position inside the slider's range, 0 to 3; position 2 gives 1.15.
    _scale = textScales.value(position, 1.0);
    const QString label = textSizeLabel(_state.locale(), _scale);
    _block->setValue(label);
    _slider->setAccessibleDescription(label);
    _preview->setScale(_scale);
}

void TextSizePage::store() {
    // A drag that ends where it began writes nothing.
    if (_state.device().textScale() != _scale)
        _state.device().setTextScale(_scale);
}
