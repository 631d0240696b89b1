// An IPv4 address control: four one-octet edits side by side, exchanged as
// the four octets of a profile's address slot.
//
// Skeleton: the commit and check rules come with the control's own work.
#pragma once

#include <QFrame>
#include <cstdint>

class TIPMaskEdit;

class TFrame_IPControl : public QFrame {
  Q_OBJECT
public:
  explicit TFrame_IPControl(QWidget *parent = nullptr);
  TIPMaskEdit *IPMaskEdit1, *IPMaskEdit2, *IPMaskEdit3, *IPMaskEdit4;
  // Octets in dotted order.
  void SetAddress(const uint8_t octets[4]);
  void GetAddress(uint8_t octets[4]) const;
};
