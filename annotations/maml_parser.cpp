#include "annotations/maml_parser.h"
