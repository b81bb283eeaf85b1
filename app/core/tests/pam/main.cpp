// Starts the test program again with pam_wrapper preloaded and pointed at the test services,
// then runs the tests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (std::getenv("HBX_PAM_WRAPPED") == nullptr) {
        std::string preload = HBX_PAM_PRELOAD;
        if (const char* old = std::getenv("LD_PRELOAD"); old != nullptr && *old != '\0')
            preload += std::string(":") + old;
        ::setenv("LD_PRELOAD", preload.c_str(), 1);
        ::setenv("PAM_WRAPPER", "1", 1);
        ::setenv("PAM_WRAPPER_SERVICE_DIR", HBX_PAM_SERVICES, 1);
        if (HBX_PAM_NO_DEEPBIND)
            ::setenv("PAM_WRAPPER_DISABLE_DEEPBIND", "1", 1);
        ::setenv("HBX_PAM_WRAPPED", "1", 1);
        ::execv("/proc/self/exe", argv);
        std::perror("re-executing under pam_wrapper");
        return 1;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
