#pragma once

class QLineEdit;
class QString;

// The search field of the settings and the help: one line, 48 high, fully
// rounded on the settings card's colour, with the search icon before the text.
QLineEdit *settingsSearchField(const QString &key, const QString &hint);
