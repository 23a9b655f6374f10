#pragma once

class AppState;
class QWidget;

// The account's own pages (change of e-mail address, passkeys, two-factor
// sign-in) as the settings stack opens them: each closes itself by popping
// the stack it stands on.
QWidget *changeEmailEntryPage(AppState &state);
QWidget *passkeysEntryPage(AppState &state);
QWidget *twoFactorEntryPage(AppState &state);
