/*
 * Runs the whole update and returns its result as exit code.
 */
#include "finisher/Finisher.h"

int main()
{
    return swaptail::runFinisher();
}
