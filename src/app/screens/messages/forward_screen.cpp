/*
 * Turns one message into the settings of a chat picker and draws the strip that goes with it. The
 * screen itself adds little: `forwardOptions` supplies the titles, the strip as header and the
 * action that forwards to one conversation, and the base class does the rest. The strip appears at
 * once, while its picture is fetched and decoded by a detached coroutine that fills the thumbnail
 * in later. The app state is held by reference throughout, so it must outlive the screen and the
 * loading.
 */
#include "screens/messages/forward_screen.h"

#include "screens/chat/chat_people.h"
#include "screens/chat/painted/message_preview.h"
#include "screens/home/chat_text.h"
#include "state/app_state.h"
#include "state/app_state_logging.h"
#include "api/detached.h"
#include "toolkit/icons.h"
#include "toolkit/overlay_host.h"
#include "toolkit/theme.h"
#include "widgets/elided_label.h"

#include <QHBoxLayout>
#include <QImage>
#include <QImageReader>
#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolButton>

using toolkit::ColorRole;
using toolkit::TextStyle;
using toolkit::Theme;

// Takes the attachments in message order and compares the type exactly, so with a PDF, a JPEG and
// a PNG the JPEG is returned. The result is a copy and stays valid after the message is gone.
std::optional<AttachmentRef> forwardThumbnail(const Message &message) {
    static const QStringList pictures{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                      QStringLiteral("image/gif"), QStringLiteral("image/webp")};
    for (const AttachmentRef &attachment : message.attachments)
        if (pictures.contains(attachment.mime))
            return attachment;
    return std::nullopt;
}

namespace {

// The 56 px picture of the forwarded message, cropped to fill; a plain box until it has loaded.
class Thumbnail : public QWidget {
public:
    explicit Thumbnail(QWidget *parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("forward-thumbnail"));
        setFixedSize(56, 56);
    }
    void setPicture(QImage picture) {
        _picture = std::move(picture);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The clip is set before either branch paints, so the plain box and the picture get the
        // same rounded corners.
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(shape);
        if (_picture.isNull()) {
            painter.fillRect(rect(), Theme::current().color(ColorRole::surfaceContainerHighest));
            return;
        }
        // Scales until the shorter side fills the widget, then centres the result so that the
        // overflow is cut evenly. A 160 x 80 picture becomes 112 x 56 and is drawn at x = (56 -
        // 112) / 2 = -28, which hides 28 px on either side.
        const QSize filled = _picture.size().scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRect target(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, _picture);
    }

private:
    QImage _picture;
};

QCoro::Task<> loadThumbnail(QPointer<Thumbnail> view, AppState &state, qint64 attachmentId) {
    const QByteArray bytes = co_await state.attachmentBytes(attachmentId, true);
    // The screen may have closed during the wait, so the view is tested before use. Without bytes
    // the plain box simply stays.
    if (!view || bytes.isEmpty())
        co_return;
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    // The size is asked for before decoding, so a large picture can be reduced while it is read. A
    // 1000 x 500 picture is read as 160 x 80. For a very flat one, such as 2000 x 10, the division
    // gives 0 and `std::max` keeps the height at 1.
    const QSize full = reader.size();
    if (full.width() > 160)
        reader.setScaledSize(QSize(160, std::max(1, full.height() * 160 / full.width())));
    // A failed read yields a null image, which `paintEvent` draws as the plain box.
    view->setPicture(reader.read());
}

// The preview box: a bar along its left edge, the preview text and the close button.
class PreviewBox : public QWidget {
public:
    // The minimum height equals the thumbnail's, so a one-line preview still gives a box as tall
    // as the picture beside it.
    explicit PreviewBox(QWidget *parent = nullptr) : QWidget(parent) { setMinimumHeight(56); }

protected:
    void paintEvent(QPaintEvent *) override {
        const Theme &theme = Theme::current();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.setClipPath(shape);
        painter.fillRect(rect(), theme.color(ColorRole::surfaceContainerHighest));
        // Painted under the same clip as the background, so the bar's outer corners follow the
        // rounding of the box.
        painter.fillRect(QRect(0, 0, 4, height()), theme.color(ColorRole::outline));
    }
};

} // namespace

ForwardedMessage::ForwardedMessage(AppState &state, const Message &message, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forward-strip"));
    const Theme &theme = Theme::current();
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    if (const std::optional<AttachmentRef> picture = forwardThumbnail(message)) {
        auto *thumbnail = new Thumbnail(this);
        // Set as soon as a suitable attachment exists, so `hasThumbnail` is true even while the
        // picture loads or when it can't be decoded.
        _thumbnail = thumbnail;
        line->addWidget(thumbnail, 0, Qt::AlignTop);
        runDetached(loadThumbnail(thumbnail, state, picture->id), lcState(), "forward thumbnail: ");
    }
    auto *box = new PreviewBox(this);
    auto *boxLine = new QHBoxLayout(box);
    boxLine->setContentsMargins(16, 8, 4, 8);
    // The preview needs the conversation for its wording. When the state doesn't hold it, the bare
    // message text is shown instead.
    const auto found = state.conversations().find(message.conversationId);
    const QString preview = found != state.conversations().end()
                                ? messagePreview(locale(), chatPeople(state, message.conversationId), message, found->second)
                                : message.text.toString();
    auto *text = new ElidedLabel(preview, box);
    text->setObjectName(QStringLiteral("forward-preview"));
    text->setMaxLines(2);
    text->setFont(theme.font(TextStyle::bodyMedium));
    text->setColor(theme.color(ColorRole::onSurfaceVariant));
    text->setAccessibleName(preview);
    boxLine->addWidget(text, 1);
    auto *close = new QToolButton(box);
    close->setObjectName(QStringLiteral("forward-cancel"));
    close->setAutoRaise(true);
    close->setIcon(toolkit::icon(QStringLiteral("close"), theme.color(ColorRole::onSurfaceVariant), 20));
    close->setToolTip(trIn(this, QStringLiteral("cancel")));
    close->setAccessibleName(close->toolTip());
    // Ends the screen with an empty list rather than no answer; `forwardMessage` turns both into
    // an empty list of ids.
    connect(close, &QToolButton::clicked, this, [this] { toolkit::OverlayHost::finish(this, QVariantList()); });
    boxLine->addWidget(close, 0, Qt::AlignTop);
    line->addWidget(box, 1);
}

namespace {

// A free function because the options must be complete before the base class is constructed.
ChatPickerScreen::Options forwardOptions(AppState &state, const Message &message) {
    ChatPickerScreen::Options options;
    options.title = QStringLiteral("forward_to");
    options.confirmLabel = QStringLiteral("send");
    options.confirmIcon = QStringLiteral("send");
    options.header = new ForwardedMessage(state, message);
    // The message is captured by value, since the action runs after this function has returned;
    // the state is only referenced.
    options.action = [&state, message](qint64 conversationId) { return state.forward(message, conversationId); };
    return options;
}

} // namespace

ForwardScreen::ForwardScreen(AppState &state, Message message, QWidget *parent)
    : ChatPickerScreen(state, forwardOptions(state, message), parent) {
    setObjectName(QStringLiteral("forward-screen"));
}
