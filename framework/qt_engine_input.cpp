/*
 * Returns one table shared by the program, created on first use.
 */
#include "framework/qt_engine_input.h"

qt_engine_input& qt_engine_input_services()
{
    static qt_engine_input services;
    return services;
}
