/*
 * Applies DOMAIN_CLASS_IMPL to the FTP upload action, the one class its header lists.
 */
#include "model/network/FtpUploadAction.h"

#include "base/DomainImpl.h"

FTP_UPLOAD_CLASSES(DOMAIN_CLASS_IMPL)
