package opencard.core.service;

/** A card service could not do what it was asked. */
public class CardServiceException extends Exception {
    private static final long serialVersionUID = 1L;

    public CardServiceException(String message) {
        super(message);
    }
}
