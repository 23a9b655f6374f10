/*
 * Builds the title bar of the chat list pages and a full page with that bar above a scrolled
 * column. chatScrolledPage uses chatPageBar for its top and returns the inner column, which the
 * caller fills.
 */
#include "screens/home/chat_page_bar.h"

#include "screens/home/chat_text.h"
#include "toolkit/icons.h"
#include "toolkit/theme.h"
#include "widgets/buttons.h"
#include "widgets/common.h"
#include "widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using toolkit::ColorRole;
using toolkit::TextStyle;

QWidget *chatPageBar(QWidget *page, const QString &title, std::function<void()> back, bool bold) {
    auto *bar = new QWidget(page);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    // An empty function tests false, so passing none leaves out the button. The test must come
    // before back is moved into the connection.
    if (back) {
        QToolButton *button = makeBackArrow(trIn(page, QStringLiteral("close")), bar);
        button->setObjectName(QStringLiteral("back"));
        QObject::connect(button, &QToolButton::clicked, bar, std::move(back));
        row->addWidget(button);
    }
    auto *label = plainTextLabel(title, TextStyle::titleLarge, ColorRole::onSurface);
    QFont font = label->font();
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    label->setFont(font);
    // The title takes all spare width, which keeps the back button at the left edge.
    row->addWidget(label, 1);
    return bar;
}

QWidget *chatScrolledPage(QWidget *page, const QString &title, std::function<void()> back) {
    page->setAutoFillBackground(true);
    // Installs the page's layout, so the page must not have one yet: a widget accepts only one.
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(chatPageBar(page, title, std::move(back), false));
    auto *scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget;
    // The layout attaches itself to body, where the caller reaches it through body->layout().
    new QVBoxLayout(body);
    scroll->setWidget(new PageBody(body, 720));
    column->addWidget(scroll, 1);
    return body;
}
