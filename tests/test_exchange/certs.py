"""Test certificates, made with the openssl command (nothing is committed).

ca.pem            the test CA that the tests trust through SSL_CERT_FILE
localhost.pem     leaf for "localhost" (subjectAltName DNS:localhost), signed by the CA
wrongname.pem     leaf for "wrong.invalid", signed by the CA
untrusted.pem     self-signed "localhost" certificate that no one trusts
Each leaf has its key in <name>.key. They last 30 days; all of them are made
again when one is missing or ends within a day, so an old build folder keeps
working.
"""
import os
import subprocess

LEAVES = ("localhost", "wrongname", "untrusted")
RENEW_WITHIN_SECONDS = 86400


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _leaf(directory, name, common_name, signed):
    with open(os.path.join(directory, name + ".ext"), "w") as ext:
        ext.write("subjectAltName=DNS:%s\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n"
                  % common_name)
    if signed:
        _openssl("req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                 "-subj", "/CN=" + common_name, "-out", name + ".csr", cwd=directory)
        _openssl("x509", "-req", "-in", name + ".csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "30", "-sha256", "-extfile", name + ".ext",
                 "-out", name + ".pem", cwd=directory)
    else:
        _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                 "-subj", "/CN=" + common_name, "-days", "30", "-sha256",
                 "-addext", "subjectAltName=DNS:" + common_name, "-out", name + ".pem",
                 cwd=directory)


def _lasts(path):
    """True when the certificate at `path` exists, reads, and outlives the margin."""
    if not os.path.exists(path):
        return False
    check = subprocess.run(["openssl", "x509", "-checkend", str(RENEW_WITHIN_SECONDS), "-noout",
                            "-in", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return check.returncode == 0


def make_certificates(directory):
    """Creates the CA and the three leaves in `directory` unless all are
    present and none ends within a day."""
    os.makedirs(directory, exist_ok=True)
    if all(_lasts(os.path.join(directory, n + ".pem")) for n in ("ca",) + LEAVES):
        return
    _openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key",
             "-subj", "/CN=ovsrv test CA", "-days", "30", "-sha256",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", "ca.pem", cwd=directory)
    _leaf(directory, "localhost", "localhost", True)
    _leaf(directory, "wrongname", "wrong.invalid", True)
    _leaf(directory, "untrusted", "localhost", False)


def paths(directory, name):
    return os.path.join(directory, name + ".pem"), os.path.join(directory, name + ".key")
