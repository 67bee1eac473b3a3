// Addresses as the log shows them: the user information of an address (the
// user name and password before "@" in its authority, as in a proxy
// "http://user:pass@host:3128") is replaced by "***", so that no credential
// reaches a log line. Use it for every address that may carry one: proxies,
// addresses from the server or the skin. Pure; any thread.
#pragma once
#include <string>

// "http://user:pass@host:3128/x" -> "http://***:***@host:3128/x", "user@host"
// -> "***@host"; an address without user information comes back unchanged.
// The scheme is optional (a proxy is often given as "user:pass@host:port");
// the authority ends at the first "/", "?" or "#", so an "@" in the path,
// the query or the fragment is no user information. When the authority holds
// several "@", everything before the last is user information.
std::string RedactedUrl(const std::string& url);
// The same for a wide address; the result is UTF-8, ready for the log.
std::string RedactedUrl(const std::wstring& url);
