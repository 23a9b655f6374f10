#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

class AppState;
class QVBoxLayout;

// A live preview of a conversation in a card: the current wallpaper behind a
// day chip for today and three messages, at the given text scale (the
// device's own when none).
class ChatPreview : public QWidget {
    Q_OBJECT
public:
    explicit ChatPreview(AppState &state, std::optional<double> scale = std::nullopt, QWidget *parent = nullptr);

    // Shows the messages at another scale at once.
    void setScale(std::optional<double> scale);

private:
    AppState &_state;
    QVBoxLayout *_inside;
    QPointer<QWidget> _messages;
};
