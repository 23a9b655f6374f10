#pragma once

#include "widgets/settings_page.h"

class AppState;
class ChatPreview;
class QSlider;
class SettingsBlock;

// The text size of messages: a preview over a slider of the four scales. The
// preview follows the slider at once; the scale is stored when the slider
// is let go (or moved by a key).
class TextSizePage : public SettingsPage {
    Q_OBJECT
public:
    explicit TextSizePage(AppState &state, QWidget *parent = nullptr);

    // The scale under the slider.
    double scale() const { return _scale; }

private:
    void follow(int position);
    void store();

    AppState &_state;
    double _scale;
    ChatPreview *_preview;
    SettingsBlock *_block;
    QSlider *_slider;
};
