#include "screens/auth/rebuilt_screen.h"

#include "l10n/l10n.h"
#include "screens/auth/auth_state.h"
#include "screens/onboarding/step_page.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

RebuiltScreen::RebuiltScreen(AuthState &state, QWidget *parent)
    : QWidget(parent), _state(state), _layout(new QVBoxLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    connect(&state, &AuthState::changed, this, &RebuiltScreen::render);
}

QString RebuiltScreen::text(const QString &key, const l10n::Params &params) const {
    return l10n::trLang(_state.language(), key, params);
}

void RebuiltScreen::render() {
    // Children made from now on speak the interface language.
    setLocale(QLocale(_state.language()));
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
        if (auto *page = _content->findChild<StepPage *>())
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
    auto *page = content->findChild<StepPage *>();
    if (scrolled && page && page->number() == scrolled->first) {
        QPointer<QScrollArea> area = page->scrollArea();
        const int value = scrolled->second;
        // The range is known once the new content is laid out.
        QTimer::singleShot(0, area, [area, value] {
            if (area)
                area->verticalScrollBar()->setValue(value);
        });
    }
}
