#include <cstdio>

int main(int argc, char **argv)
{
    (void)argc;
    std::fprintf(stderr, "usage: %s <caller-origin>\n"
                         "Started by a Chromium-family browser through native messaging.\n",
                 argv[0]);
    return 2;
}
