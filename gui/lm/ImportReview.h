// What importing a profile changes in what the system runs or trusts: the
// VPN program (run as root at the next apply), the certificate and key
// files, the proxy and the firewall. The import window shows it and asks
// before it stores anything.
#pragma once

#include <QString>
#include <QStringList>

#include "common/records.h"

// One line per item that differs between the stored profile (null: none
// of that name, an empty profile) and the incoming one, "what: before ->
// after"; empty when nothing of it differs.
QStringList ImportChanges(const LocationProfile &incoming, const LocationProfile *stored);

// A text field as the user must see it: printable ASCII as it is, every
// other byte as \xNN, in double quotes; "none" for an empty field.
QString ShownBytes(const char *field, size_t size);
