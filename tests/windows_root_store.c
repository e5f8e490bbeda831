/* Puts a test root into the Windows root store of the Wine prefix, or takes
 * it out again, through the CryptoAPI functions an installer uses:
 *
 *   windows_root_store add FILE.pem [--machine]     trust the certificate
 *   windows_root_store remove FILE.pem [--machine]  remove every root with its subject
 *   windows_root_store has FILE.pem [--machine]     exit 0 when it is there, 1 when not
 *
 * The store is "ROOT" of the current user, or of the local machine with
 * --machine. Removal goes by the certificate's subject, so roots of the same
 * name left by an interrupted earlier run (another key, another date) go
 * too; adding replaces an equal certificate, so either may run twice.
 * Exit status 2: bad arguments, 3: the file or a store cannot be used. */
#include <windows.h>
#include <wincrypt.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static BYTE *ReadCertificate(const char *path, DWORD *size) {
  FILE *file = fopen(path, "rb");
  char *text;
  long length;
  BYTE *der;
  if (file == NULL) return NULL;
  fseek(file, 0, SEEK_END);
  length = ftell(file);
  fseek(file, 0, SEEK_SET);
  if (length <= 0) {
    fclose(file);
    return NULL;
  }
  text = (char *)malloc((size_t)length);
  if (text == NULL || fread(text, 1, (size_t)length, file) != (size_t)length) {
    free(text);
    fclose(file);
    return NULL;
  }
  fclose(file);
  *size = 0;
  /* The first certificate of the PEM text. */
  if (!CryptStringToBinaryA(text, (DWORD)length, CRYPT_STRING_BASE64HEADER, NULL, size, NULL, NULL)) {
    free(text);
    return NULL;
  }
  der = (BYTE *)malloc(*size);
  if (der == NULL ||
      !CryptStringToBinaryA(text, (DWORD)length, CRYPT_STRING_BASE64HEADER, der, size, NULL, NULL)) {
    free(der);
    der = NULL;
  }
  free(text);
  return der;
}

int main(int argc, char **argv) {
  const char *action;
  DWORD location = CERT_SYSTEM_STORE_CURRENT_USER;
  DWORD size = 0;
  BYTE *der;
  PCCERT_CONTEXT certificate, found;
  HCERTSTORE store;
  int status = 0, removed = 0;

  if (argc < 3 || argc > 4 || (argc == 4 && strcmp(argv[3], "--machine") != 0)) {
    fprintf(stderr, "usage: %s add|remove|has FILE.pem [--machine]\n", argv[0]);
    return 2;
  }
  action = argv[1];
  if (argc == 4) location = CERT_SYSTEM_STORE_LOCAL_MACHINE;
  if (strcmp(action, "add") != 0 && strcmp(action, "remove") != 0 && strcmp(action, "has") != 0) {
    fprintf(stderr, "%s: unknown action %s\n", argv[0], action);
    return 2;
  }
  der = ReadCertificate(argv[2], &size);
  if (der == NULL) {
    fprintf(stderr, "%s: no certificate in %s\n", argv[0], argv[2]);
    return 3;
  }
  certificate = CertCreateCertificateContext(X509_ASN_ENCODING, der, size);
  if (certificate == NULL) {
    fprintf(stderr, "%s: %s does not parse (0x%08lx)\n", argv[0], argv[2], (unsigned long)GetLastError());
    free(der);
    return 3;
  }
  store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, location | CERT_STORE_OPEN_EXISTING_FLAG, L"ROOT");
  if (store == NULL) {
    fprintf(stderr, "%s: the ROOT store does not open (0x%08lx)\n", argv[0], (unsigned long)GetLastError());
    CertFreeCertificateContext(certificate);
    free(der);
    return 3;
  }

  if (strcmp(action, "add") == 0) {
    if (!CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der, size, CERT_STORE_ADD_REPLACE_EXISTING,
                                          NULL)) {
      fprintf(stderr, "%s: adding failed (0x%08lx)\n", argv[0], (unsigned long)GetLastError());
      status = 3;
    }
  } else if (strcmp(action, "has") == 0) {
    found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, certificate, NULL);
    status = found != NULL ? 0 : 1;
    if (found != NULL) CertFreeCertificateContext(found);
  } else {
    /* CertDeleteCertificateFromStore frees the context it is given, so
     * each search starts again from the beginning. */
    for (;;) {
      found = CertFindCertificateInStore(store, X509_ASN_ENCODING, 0, CERT_FIND_SUBJECT_NAME,
                                         &certificate->pCertInfo->Subject, NULL);
      if (found == NULL) break;
      if (!CertDeleteCertificateFromStore(found)) {
        fprintf(stderr, "%s: removing failed (0x%08lx)\n", argv[0], (unsigned long)GetLastError());
        status = 3;
        break;
      }
      ++removed;
    }
    /* Wine's registry stores write deletions out only when told to. */
    if (status == 0 && removed > 0 && !CertControlStore(store, 0, CERT_STORE_CTRL_COMMIT, NULL)) {
      fprintf(stderr, "%s: the store did not keep the removal (0x%08lx)\n", argv[0], (unsigned long)GetLastError());
      status = 3;
    }
    if (status == 0) printf("removed %d\n", removed);
  }
  CertCloseStore(store, 0);
  CertFreeCertificateContext(certificate);
  free(der);
  return status;
}
