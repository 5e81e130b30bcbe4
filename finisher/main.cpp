#include "Finisher.h"

int main()
{
    return swaptail::runFinisher();
}
