#pragma once

class QLabel;
class QWidget;

// A plain-text label in white at an opacity, for the black media pages.
QLabel *whiteLabel(QWidget *parent, int pixels, int weight, qreal opacity);
