#include "app/App.h"

int main(int argc, char **argv)
{
    return runFlitbench(argc, argv);
}
