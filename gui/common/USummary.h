// The two-column profile summary (caption, value) of the profile editor's
// Summary page and the Diagnostics window. Each section builder appends one
// top-level node with an empty value and its rows as direct children.
#pragma once

#include <QString>

#include "common/records.h"

class QTreeWidget;
class QTreeWidgetItem;

// Appends a row under parent (at the top level when parent is null).
QTreeWidgetItem *AddSummaryRow(QTreeWidget *tree, QTreeWidgetItem *parent, const QString &caption,
                               const QString &value);

// "Adapter Information:" from the adapters of status; LinkType picks which.
void AddAdapterSummary(QTreeWidget *tree, const ProfileStatus &status, int32_t LinkType);
// "TCP/IP Settings:" from the network block of the profile.
void AddTcpIpSummary(QTreeWidget *tree, const LocationProfile &profile);
// "Wireless settings:" from the wireless block.
void AddWirelessSummary(QTreeWidget *tree, const LocationProfile &profile);
// "Internet Settings:" from the browser block.
void AddInternetSummary(QTreeWidget *tree, const LocationProfile &profile);
// "Security Detail:".
void AddSecuritySummary(QTreeWidget *tree, uint8_t FirewallEnabled);
// "VPN Settings:".
void AddVpnSummary(QTreeWidget *tree, uint8_t VpnEnabled, const char (&VpnProgram)[128]);
