// An IPv4 address control: four one-octet edits side by side, exchanged as
// the four octets of a profile's address slot. Every operation works on the
// committed values: digits typed into an octet count once the focus has
// left it.
#pragma once

#include <QFrame>
#include <QString>
#include <cstdint>

class QLabel;
class TIPMaskEdit;

class TFrame_IPControl : public QFrame {
  Q_OBJECT
public:
  explicit TFrame_IPControl(QWidget *parent = nullptr);
  TIPMaskEdit *IPMaskEdit1, *IPMaskEdit2, *IPMaskEdit3, *IPMaskEdit4;
  // Octets in dotted order (buffers of at least 4 bytes).
  void SetAddress(const uint8_t octets[4]);
  void GetAddress(uint8_t octets[4]) const;
  // "192.168.0.1": the four values joined by ".", no leading zeros.
  QString GetAddressText() const;
  // Sets the edit mask of the four octet edits.
  void SetEditMask(const QString &mask);
  TIPMaskEdit *Octet(int i) const; // 0..3
  // The label in front of the control: it becomes the first octet's buddy
  // (its mnemonic leads there) and names the octets for screen readers,
  // "<label>, part 1" to "part 4" ("IP address" without a label).
  void SetCaption(QLabel *label);
  void SetCaption(const QString &caption);

signals:
  // The focus left the control (for a widget outside it).
  void Exit();
};
