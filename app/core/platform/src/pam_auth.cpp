/*
 * Checks a user name and password against the system's PAM service and reports the account PAM
 * settled on. checkPassword lends both values to converse through a Conversation; PAM calls
 * converse back during authentication, and the answers it returns then belong to PAM. The result
 * holds a PAM code, with an account name only on success.
 */
#include "hbx/platform/pam_auth.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string.h>

namespace hbx::platform {

namespace {

// Borrowed pointers: both objects must outlive the PAM handle that carries this struct.
struct Conversation {
    const std::string* user;
    const Secret* password;
};

// PAM frees the responses; the password's copy is wiped first where it is dropped.
void dropResponses(pam_response* r, int n)
{
    // The array comes from calloc, so entries not yet answered are null and a partly filled array
    // can be dropped too.
    for (int i = 0; i < n; ++i) {
        if (r[i].resp != nullptr) {
            ::explicit_bzero(r[i].resp, std::strlen(r[i].resp));
            std::free(r[i].resp);
        }
    }
    std::free(r);
}

// PAM releases answers with free(), so they must come from malloc and not from new. Null means out
// of memory.
char* copyOf(std::string_view s)
{
    auto* p = static_cast<char*>(std::malloc(s.size() + 1));
    if (p != nullptr) {
        std::memcpy(p, s.data(), s.size());
        p[s.size()] = '\0';
    }
    return p;
}

// Hidden prompts get the password, echoed ones the user name; messages need no answer.
int converse(int n, const pam_message** msg, pam_response** resp, void* data)
{
    if (n <= 0 || n > PAM_MAX_NUM_MSG)
        return PAM_CONV_ERR;
    const auto* conv = static_cast<const Conversation*>(data);
    auto* r = static_cast<pam_response*>(std::calloc(size_t(n), sizeof(pam_response)));
    if (r == nullptr)
        return PAM_BUF_ERR;
    for (int i = 0; i < n; ++i) {
        switch (msg[i]->msg_style) {
        case PAM_PROMPT_ECHO_OFF:
            r[i].resp = copyOf(conv->password->view());
            break;
        case PAM_PROMPT_ECHO_ON:
            r[i].resp = copyOf(*conv->user);
            break;
        case PAM_ERROR_MSG:
        case PAM_TEXT_INFO:
            // The answer stays null on purpose; going on to the check below would report it as out
            // of memory.
            continue;
        default:
            dropResponses(r, n);
            return PAM_CONV_ERR;
        }
        if (r[i].resp == nullptr) {
            dropResponses(r, n);
            return PAM_BUF_ERR;
        }
    }
    *resp = r;
    return PAM_SUCCESS;
}

} // namespace

PamCheck checkPassword(const std::string& user, const Secret& password)
{
    PamCheck out;
    // PAM takes a C string, so a name such as "root", a zero byte and "x" would be checked as
    // plain "root".
    if (user.empty() || user.find('\0') != std::string::npos) {
        out.code = PAM_USER_UNKNOWN;
        return out;
    }
    Conversation conv{&user, &password};
    const pam_conv pc{converse, &conv};
    pam_handle_t* h = nullptr;
    out.code = ::pam_start(kPamService, user.c_str(), &pc, &h);
    if (out.code != PAM_SUCCESS)
        return out;
    // The first call proves the password; the second asks whether the account may be used now, for
    // example that it hasn't expired.
    out.code = ::pam_authenticate(h, 0);
    if (out.code == PAM_SUCCESS)
        out.code = ::pam_acct_mgmt(h, 0);
    if (out.code == PAM_SUCCESS) {
        const void* item = nullptr;
        // A PAM module may have changed the name, so it is asked for again. The item belongs to
        // the handle and must be copied before pam_end.
        if (::pam_get_item(h, PAM_USER, &item) == PAM_SUCCESS && item != nullptr)
            out.account = static_cast<const char*>(item);
        else
            out.code = PAM_USER_UNKNOWN;
    }
    ::pam_end(h, out.code);
    return out;
}

std::string pamErrorText(int code)
{
    // Linux-PAM's texts do not depend on a handle.
    const char* t = ::pam_strerror(nullptr, code);
    return t != nullptr ? t : "PAM error " + std::to_string(code);
}

} // namespace hbx::platform
