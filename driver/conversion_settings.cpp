/*
 * Holds the conversion settings in one object of static storage.
 */
#include "driver/conversion_settings.h"

ConversionSettings conversion_settings;
