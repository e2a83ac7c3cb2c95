// The addresses the link buttons open: one per link class, read from content/links.json the
// first time a link button wakes (once per content folder), each checked against the form
// of its class. A missing or malformed entry is one error line naming the class, and that
// button then does nothing.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/content.h"

// The shapes an address may take; hosts, ids and names are the configuration's.
enum class LinkForm {
    MainStorePage,            // https://HOST/store/apps/details?id=a.b.c
    OtherStoreAppLink,        // amzn://apps/android?asin=ITEMID (10 characters)
    OtherStoreProductPage,    // https://HOST/gp/product/ITEMID
    OtherStoreDeveloperList,  // http://HOST/gp/mas/dl/android?asin=ITEMID&showAll=1
    Mail,                     // mailto:NAME@DOMAIN
    SocialPage,               // https://HOST/PAGE
    SocialPageWithSlash,      // https://HOST/PAGE/
    MicroblogProfile,         // https://HOST/HANDLE
    VideoPlaylist,            // https://HOST/playlist?list=ID
    VideoChannel,             // https://HOST/channel/ID?sub_confirmation=1
    WebSite,                  // https://HOST
    ShortLink,                // https://HOST/CODE
};

// A member of the link family: its class name (the key in links.json) and its form.
struct LinkClass {
    const char* name;
    LinkForm form;
};

// "" when `address` has the shape of `form`, else what is wrong with it.
std::string LinkFormProblem(LinkForm form, std::string_view address);

// Addresses by link class name.
using LinkTable = std::map<std::string, std::string, std::less<>>;

// The addresses of a read links.json, each entry checked against its class's form and the
// pairs that open one target against each other. Every problem (a missing, malformed or
// unknown entry, a pair that disagrees) is one error line and leaves that class out.
LinkTable CheckLinks(const engine::ContentJson& file);

// The checked address of a link class, or nullptr when its entry is missing or malformed
// (reported once). Reads the configuration on first use for the running content folder.
const std::string* LinkAddress(const LinkClass& link);
