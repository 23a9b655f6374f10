#include "screens/auth/rebuilt_screen.h"

#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/onboarding/step_page.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

RebuiltView::RebuiltView(QWidget *parent) : QWidget(parent), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
}

RebuiltScreen::RebuiltScreen(AuthState &state, QWidget *parent) : RebuiltView(parent), _state(state) {
    connect(&state, &AuthState::changed, this, &RebuiltScreen::render);
}

QString RebuiltScreen::language() const { return _state.language(); }

QString RebuiltScreen::text(const QString &key, const l10n::Params &params) const {
    return l10n::trLang(_state.language(), key, params);
}

namespace {

// The step page that the content is or holds.
StepPage *stepPageIn(QWidget *content) {
    auto *page = qobject_cast<StepPage *>(content);
    return page ? page : content->findChild<StepPage *>();
}

} // namespace

void RebuiltView::render() {
    // Children made from now on speak the interface language.
    setLocale(QLocale(language()));
    QString focusedKey;
    int caret = 0;
    std::optional<std::pair<int, int>> scrolled;
    if (_content) {
        QWidget *focused = QApplication::focusWidget();
        if (auto *field = qobject_cast<QLineEdit *>(focused); field && _content->isAncestorOf(field)) {
            focusedKey = field->objectName();
            caret = field->cursorPosition();
        }
        // A focused line edit must not be destroyed: Qt 6.4 reads its freed text then.
        if (focused && _content->isAncestorOf(focused))
            focused->clearFocus();
        if (StepPage *page = stepPageIn(_content))
            scrolled = std::pair(page->number(), page->scrollArea()->verticalScrollBar()->value());
        // The content may hold the control whose click led here: it goes after this event.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    QWidget *content = build();
    _content = content;
    _layout->addWidget(content);
    if (isVisible())
        content->show();
    if (!focusedKey.isEmpty()) {
        if (auto *field = content->findChild<QLineEdit *>(focusedKey); field && field->isEnabled()) {
            field->setFocus();
            field->setCursorPosition(caret);
        }
    }
    StepPage *page = stepPageIn(content);
    const bool sameStep = scrolled && page && page->number() == scrolled->first;
    if (page && (sameStep || page->reveal())) {
        QPointer<QScrollArea> area = page->scrollArea();
        QPointer<QWidget> reveal = page->reveal();
        const int value = sameStep ? scrolled->second : 0;
        // The range is known once the new content is laid out.
        QTimer::singleShot(0, area, [area, reveal, value] {
            if (!area)
                return;
            // Lay the new content out first, so that positions are final.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            area->verticalScrollBar()->setValue(value);
            if (reveal)
                area->ensureWidgetVisible(reveal);
        });
    }
}
