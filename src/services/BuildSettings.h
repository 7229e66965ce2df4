#pragma once

#include <QString>

// Deployment values compiled into the program. Each can be replaced by the
// environment variable of the same name, so that tests and the demo point the
// program at stand-ins on 127.0.0.1.
namespace BuildSettings {

// The maker's site (ends with "/"): the registration e-mail script, the
// server-time script and the payment page live there.
QString siteUrl();
// Access key of the registration e-mail script. Never log or show it.
QString emailScriptKey();
// Host of the network time service, optionally with ":port".
QString ntpHost();
// Address of the service that answers with the caller's external IP address.
QString externalIpUrl();
// Base address of the hosted exam web service, without a trailing "/".
QString webServiceUrl();
// The host of that address, as messages about the service name it.
QString webServiceHost();

// Limits of every network request and transfer, so that none can block the
// program for ever: the time to connect, the time a transfer may go without
// moving a byte, and the time a request with a short answer may take in
// all (longer ones get more in proportion, NetworkLimits::deadlineMs).
// TESSARIN_CONNECT_LIMIT_MS, TESSARIN_STALL_LIMIT_MS and
// TESSARIN_DEADLINE_MS replace them (tests lower them).
long connectLimitMs();
long stallLimitMs();
long deadlineBaseMs();

} // namespace BuildSettings
